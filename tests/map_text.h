// Test support: the maps of a solution as a written list or model-map file holds them, and the
// correlation of two maps.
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

}  // namespace zobe_test

#endif
