// Writes the sample data set of the demo: a 19-channel 10-20 montage file and a few EEG text
// files made of four known smooth maps with noise and random polarity.
//
// Usage: make_sample <folder>. Writes sample.loc and s01.eeg .. s03.eeg there, the same bytes
// on every run (own generator, fixed seed). Exits 1 when a file cannot be written.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const int CHANNELS = 19;
const int FILES = 3;
const int FRAMES = 512;

struct Electrode {
    const char *name;
    int row, col;  // on a 9 x 9 grid, row 0 at the front, column 0 at the left
};

const Electrode ELECTRODES[CHANNELS] = {
    {"Fp1", 0, 2}, {"Fp2", 0, 6}, {"F7", 2, 0}, {"F3", 2, 2}, {"Fz", 2, 4},
    {"F4", 2, 6},  {"F8", 2, 8},  {"T3", 4, 0}, {"C3", 4, 2}, {"Cz", 4, 4},
    {"C4", 4, 6},  {"T4", 4, 8},  {"T5", 6, 0}, {"P3", 6, 2}, {"Pz", 6, 4},
    {"P4", 6, 6},  {"T6", 6, 8},  {"O1", 8, 2}, {"O2", 8, 6},
};

uint64_t state = 20240611u;

double uniform()
{
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return ((state >> 11) + 0.5) / 9007199254740992.0;
}

double gaussian()
{
    const double pi = 3.14159265358979323846;
    return std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * pi * uniform());
}

// Four smooth maps: left-right, front-back, centre against rim, and a diagonal quadrupole;
// each with mean 0 over the channels and unit GFP.
std::vector<std::vector<double>> model_maps()
{
    std::vector<std::vector<double>> maps(4, std::vector<double>(CHANNELS));
    for (int c = 0; c < CHANNELS; ++c) {
        double x = (ELECTRODES[c].col - 4) / 4.0, y = (4 - ELECTRODES[c].row) / 4.0;
        maps[0][c] = x;
        maps[1][c] = y;
        maps[2][c] = 1.0 - (x * x + y * y);
        maps[3][c] = x * y;
    }
    for (auto &m : maps) {
        double mean = 0, ss = 0;
        for (double v : m)
            mean += v / CHANNELS;
        for (double &v : m) {
            v -= mean;
            ss += v * v;
        }
        for (double &v : m)
            v /= std::sqrt(ss / CHANNELS);
    }
    return maps;
}

bool write_montage(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "w");
    if (!f)
        return false;
    fprintf(f, "Sample montage: the 19 electrodes of the 10-20 system on a 9 x 9 grid.\n");
    fprintf(f, "Order:");
    for (const Electrode &e : ELECTRODES)
        fprintf(f, " %s", e.name);
    fprintf(f, "\n//LAYOUT\nCHANNELS %d\nELECTRODES %d\nFORMAT 9 x 9\nASSIGN", CHANNELS, CHANNELS);
    for (const Electrode &e : ELECTRODES)
        fprintf(f, " #%d", e.row * 9 + e.col);
    fprintf(f, "\n");
    return fclose(f) == 0;
}

// Microstates of 12 to 40 frames; in each, one map under a half-sine envelope (one GFP peak)
// with a random sign and amplitude, plus white noise.
bool write_eeg(const std::string &path, const std::vector<std::vector<double>> &maps)
{
    FILE *f = fopen(path.c_str(), "w");
    if (!f)
        return false;
    const double pi = 3.14159265358979323846;
    int t = 0;
    while (t < FRAMES) {
        int length = 12 + (int)(uniform() * 29);
        int k = (int)(uniform() * 4);
        double amplitude = (uniform() < 0.5 ? -1 : 1) * (6.0 + 6.0 * uniform());
        for (int i = 0; i < length && t < FRAMES; ++i, ++t) {
            double envelope = std::sin(pi * (i + 0.5) / length);
            for (int c = 0; c < CHANNELS; ++c) {
                double v = amplitude * envelope * maps[k][c] + 0.6 * gaussian();
                fprintf(f, c ? " %.3f" : "%.3f", v);
            }
            fprintf(f, "\n");
        }
    }
    return fclose(f) == 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_sample <folder>\n");
        return 1;
    }
    std::string folder = argv[1];
    auto maps = model_maps();
    if (!write_montage(folder + "/sample.loc")) {
        fprintf(stderr, "cannot write %s/sample.loc\n", folder.c_str());
        return 1;
    }
    for (int i = 1; i <= FILES; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/s%02d.eeg", i);
        if (!write_eeg(folder + name, maps)) {
            fprintf(stderr, "cannot write %s%s\n", folder.c_str(), name);
            return 1;
        }
    }
    return 0;
}
