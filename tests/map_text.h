// Test support: the maps of a solution as a written list or model-map file holds them, the
// correlation of two maps, and a small recording of known maps.
//
// Header only (tests/*.cpp helpers would be linked into every test); needs nothing of the
// library, so any test may use it.
#ifndef ZOBE_TESTS_MAP_TEXT_H
#define ZOBE_TESTS_MAP_TEXT_H

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace zobe_test {

// The n * ch values after "PROTOTYPES: n" (either value layout); empty without that solution.
inline std::vector<float> solution_maps(const std::string &text, int n, int ch)
{
    const std::string header = "PROTOTYPES: " + std::to_string(n) + "\r\n";
    const size_t at = text.find(header);
    std::vector<float> maps;
    if (at == std::string::npos)
        return maps;
    std::istringstream in(text.substr(at + header.size()));
    float v;
    for (int i = 0; i < n * ch && in >> v; ++i)
        maps.push_back(v);
    return maps;
}

// Pearson correlation over the channels, without removing the mean (maps are average-referenced).
inline double map_correlation(const float *a, const float *b, int ch)
{
    double ab = 0, aa = 0, bb = 0;
    for (int c = 0; c < ch; ++c) {
        ab += (double)a[c] * b[c];
        aa += (double)a[c] * a[c];
        bb += (double)b[c] * b[c];
    }
    return ab / std::sqrt(aa * bb);
}

// A recording of four channels, 45 frames: three maps taking turns, each at a GFP peak every
// third frame (with a little noise, so the peaks are strict).
inline std::string three_map_recording()
{
    const float patterns[3][4] = {{1, -1, 0, 0}, {0, 1, -1, 0}, {1, 0, 0, -1}};
    std::string eeg;
    for (int t = 0; t < 45; ++t) {
        const float *p = patterns[(t / 3) % 3];
        const float amplitude = t % 3 == 1 ? 3.0f + 0.1f * (float)(t % 7) : 1.0f;
        for (int c = 0; c < 4; ++c)
            eeg += std::to_string(amplitude * p[c] + 0.01f * (float)((t * 7 + c * 3) % 5)) + " ";
        eeg += "\n";
    }
    return eeg;
}

}  // namespace zobe_test

#endif
