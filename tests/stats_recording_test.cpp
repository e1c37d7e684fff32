// ZOBE_S on the real recording: the row the built program appends for a model-map file of
// the six files of eeglab30/small, against the row computed here from the definitions in
// double precision (own reader, average reference, GFP peaks, fit, segments, Omega by an own
// Jacobi decomposition), to the printed digit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "child_process.h"
#include "shared_data.h"

namespace {

using zobe_test::Temp_Dir;

const int CHANNELS = 30;
const double RATE = 128;
const int N_MODELS = 4;
const int MAP_FRAMES[N_MODELS] = {100, 1700, 2900, 4100};  // frames of seg01: the model maps

using Matrix = std::vector<std::vector<double>>;

// The frames of a file as the text gives them, one line per frame.
std::vector<std::vector<std::string>> read_tokens(const std::string &path)
{
    std::vector<std::vector<std::string>> frames;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> frame;
        std::string w;
        while (words >> w)
            frame.push_back(w);
        if (!frame.empty())
            frames.push_back(frame);
    }
    return frames;
}

double dot(const std::vector<double> &a, const std::vector<double> &b)
{
    double s = 0;
    for (size_t i = 0; i < a.size(); i++)
        s += a[i] * b[i];
    return s;
}

double gfp_of(const std::vector<double> &v)
{
    return std::sqrt(dot(v, v) / static_cast<double>(v.size()));
}

// Eigenvalues of a symmetric matrix by cyclic Jacobi rotations.
std::vector<double> eigenvalues(Matrix a)
{
    const size_t n = a.size();
    for (int sweep = 0; sweep < 100; sweep++) {
        double off = 0;
        for (size_t p = 0; p < n; p++)
            for (size_t q = p + 1; q < n; q++)
                off += a[p][q] * a[p][q];
        if (off < 1e-22)
            break;
        for (size_t p = 0; p < n; p++)
            for (size_t q = p + 1; q < n; q++) {
                if (a[p][q] == 0)
                    continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const double t =
                    (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (size_t k = 0; k < n; k++) {  // columns p and q
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (size_t k = 0; k < n; k++) {  // rows p and q
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
            }
    }
    std::vector<double> values(n);
    for (size_t i = 0; i < n; i++)
        values[i] = a[i][i];
    return values;
}

// The row's values (after the name and the extra cell) from the definitions.
std::vector<double> expected_row(const std::vector<std::string> &files,
                                 const std::vector<std::vector<double>> &model_maps, int *peaks)
{
    std::vector<std::vector<double>> unit_maps;
    for (const auto &m : model_maps) {
        std::vector<double> u = m;
        for (double &v : u)
            v /= gfp_of(m);
        unit_maps.push_back(u);
    }
    std::vector<double> peak_count(N_MODELS), occurrences(N_MODELS), duration(N_MODELS);
    double total_time = 0, frame_total = 0, fit_sum = 0, gfp_sum = 0;
    Matrix cov(CHANNELS, std::vector<double>(CHANNELS, 0));
    *peaks = 0;
    for (const std::string &file : files) {
        std::vector<std::vector<double>> x;
        for (const auto &tokens : read_tokens(file)) {
            std::vector<double> frame;
            for (const std::string &t : tokens)
                frame.push_back(std::strtod(t.c_str(), nullptr));
            double mean = 0;
            for (double v : frame)
                mean += v / CHANNELS;
            for (double &v : frame)
                v -= mean;
            x.push_back(frame);
        }
        const int n = static_cast<int>(x.size());
        total_time += n / RATE;
        frame_total += n;
        for (const auto &f : x)
            for (int i = 0; i < CHANNELS; i++)
                for (int j = 0; j < CHANNELS; j++)
                    cov[i][j] += f[i] * f[j];
        std::vector<int> cls(n, -1);
        for (int t = 1; t + 1 < n; t++) {
            const double g = gfp_of(x[t]);
            if (!(gfp_of(x[t - 1]) < g && gfp_of(x[t + 1]) < g))
                continue;
            int best = 0;
            double best_r = -1;
            for (int k = 0; k < N_MODELS; k++) {
                const double r = std::fabs(dot(x[t], unit_maps[k])) /
                                 std::sqrt(dot(x[t], x[t]) * dot(unit_maps[k], unit_maps[k]));
                if (r > best_r) {
                    best_r = r;
                    best = k;
                }
            }
            cls[t] = best;
            peak_count[best] += 1;
            gfp_sum += g;
            fit_sum += std::fabs(dot(x[t], unit_maps[best])) / CHANNELS;
            ++*peaks;
        }
        // Segments: the frames before the first peak, half of every gap to each side, the
        // last peak's frame and everything after it; a class change ends a segment.
        int previous = -1;
        for (int t = 0; t < n; t++) {
            if (cls[t] < 0)
                continue;
            if (previous < 0) {
                duration[cls[t]] += t;
            } else {
                if (cls[t] != cls[previous])
                    occurrences[cls[previous]] += 1;
                duration[cls[previous]] += (t - previous) / 2.0;
                duration[cls[t]] += (t - previous) / 2.0;
            }
            previous = t;
        }
        if (previous >= 0) {
            occurrences[cls[previous]] += 1;
            duration[cls[previous]] += n - previous;
        }
    }
    std::vector<double> row = {static_cast<double>(files.size()), fit_sum / gfp_sum};
    double total = 0;
    for (int k = 0; k < N_MODELS; k++) {
        row.push_back(peak_count[k] / total_time);
        total += row.back();
    }
    row.push_back(total);
    for (int k = 0; k < N_MODELS; k++)
        row.push_back(duration[k] / frame_total);
    total = 0;
    for (int k = 0; k < N_MODELS; k++) {
        row.push_back(occurrences[k] / total_time);
        total += row.back();
    }
    row.push_back(total);
    total = 0;
    for (int k = 0; k < N_MODELS; k++) {
        row.push_back(duration[k] / occurrences[k] * 1000 / RATE);  // every map occurs here
        total += row.back();
    }
    row.push_back(total / N_MODELS);
    std::vector<double> l = eigenvalues(cov);
    double sum = 0, entropy = 0;
    for (double v : l)
        sum += v > 0 ? v : 0;
    for (double v : l)
        if (v > 0)
            entropy -= v / sum * std::log(v / sum);
    row.push_back(std::exp(entropy));
    return row;
}

std::string printed(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%5.3f", v);
    return text;
}

// The cell is the value printed with "%5.3f". The program sums in 4-byte reals where the
// definitions say so; a value within that rounding of a printing boundary may print as its
// neighbour.
void expect_printed(const std::string &cell, double value, const std::string &what)
{
    const double tolerance = 1e-5 * std::max(1.0, std::fabs(value));
    EXPECT_TRUE(cell == printed(value) || cell == printed(value - tolerance) ||
                cell == printed(value + tolerance))
        << what << ": printed " << cell << ", expected " << printed(value) << " (" << value << ")";
}

// The model-map file of the given EEG files: solutions 2 ... N_MODELS from frames of the first
// file of the small set (first: its frames as text), written as the text of those frames.
std::string model_map_text(const std::vector<std::vector<std::string>> &first,
                           const std::vector<std::string> &names)
{
    std::string text =
        "//GENERAL\r\n  TOTAL_MAPS  : 4\r\n  TOTAL_FILES : " + std::to_string(names.size()) +
        "\r\n\r\n//FILES\r\n";
    for (const std::string &n : names)
        text += "  " + n + "\r\n";
    text += "\r\n//MAPS\r\n";
    for (int k = 2; k <= N_MODELS; k++) {
        text += "  PROTOTYPES: " + std::to_string(k) + "\r\n";
        for (int j = 0; j < k; j++) {
            text += "  ";
            for (const std::string &v : first[MAP_FRAMES[j]])
                text += v + " ";
            text += "\r\n";
        }
    }
    return text;
}

TEST(StatsRecording, RowOfTheSixSmallFilesMatchesTheDefinitions)
{
    REQUIRE_SHARED_DATA();
    Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string data = zobe_test::shared_data("/eeglab30/");
    std::vector<std::string> names, paths;
    for (int i = 1; i <= 6; i++) {
        names.push_back("seg0" + std::to_string(i) + ".eeg");
        paths.push_back(data + "small/" + names.back());
        ASSERT_EQ(symlink(paths.back().c_str(), (dir / names.back()).c_str()), 0);
    }

    // The model-map file: solutions 2, 3 and 4 from frames of the first file, written as the
    // text of those frames.
    const auto first = read_tokens(paths[0]);
    zobe_test::write_whole_file(dir / "small.mmp", model_map_text(first, names));
    // The maps as the program reads them: 4-byte reals.
    std::vector<std::vector<double>> maps;
    for (int j = 0; j < N_MODELS; j++) {
        maps.emplace_back();
        for (const std::string &v : first[MAP_FRAMES[j]])
            maps.back().push_back(std::strtof(v.c_str(), nullptr));
    }

    zobe_test::Child_Result r = zobe_test::run_program(
        "zobe_s", {"small.mmp", "4", "table.txt", "128", "subject 1"}, dir.path, "",
        {{"HALT", ""}, {"LOCFILE", data + "eeglab30.loc"}, {"GRX20DRV", "memory"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("6 files analyzed"), std::string::npos);

    std::string table = zobe_test::read_whole_file(dir / "table.txt");
    const size_t row_start = table.find("\r\n") + 2;
    ASSERT_EQ(table.substr(0, 23), "Input\tPar:0\tCases\t%Var\t");
    ASSERT_EQ(table.substr(table.size() - 3), "\t\r\n");
    std::vector<std::string> cells;
    std::istringstream row(table.substr(row_start, table.size() - row_start - 3));
    for (std::string cell; std::getline(row, cell, '\t');)
        cells.push_back(cell);

    int peaks = 0;
    const std::vector<double> expected = expected_row(paths, maps, &peaks);
    EXPECT_EQ(peaks, 5554);
    ASSERT_EQ(cells.size(), 2 + expected.size());
    EXPECT_EQ(cells[0], "small.mmp");
    EXPECT_EQ(cells[1], "subject 1");
    EXPECT_EQ(cells[2], "6");
    const char *names_of[] = {"%Var",  "P:0", "P:1", "P:2", "P:3", "P:0-3", "C:0",
                              "C:1",   "C:2", "C:3", "O:0", "O:1", "O:2",   "O:3",
                              "O:0-3", "L:0", "L:1", "L:2", "L:3", "L:0-3", "Omega"};
    for (size_t i = 1; i < expected.size(); i++)
        expect_printed(cells[2 + i], expected[i], names_of[i - 1]);
}

// The text of a file with every value multiplied by factor (0: every value 0).
std::string scaled_text(const std::vector<std::vector<std::string>> &frames, double factor)
{
    std::string text;
    char value[64];
    for (const auto &frame : frames) {
        for (const std::string &v : frame) {
            std::snprintf(value, sizeof value, "%.6e ", std::strtod(v.c_str(), nullptr) * factor);
            text += value;
        }
        text += "\n";
    }
    return text;
}

// The variants of a recording that lose nothing give its row to the printed digit; those whose
// row in 4-byte reals would be plainly wrong (against the definitions in doubles) end the run
// with ZOBE_M's message and no table. Faults guarded: a line of words after line 2000
// ("boundary marker") ended the run, and so did notes of fewer values than a frame at frame
// boundaries ("boundary 384", "% note 5" after a frame) and a long word in a header line; a
// first line "// exported at 128 Hz" or "//Maps of subject 3, exported" was refused as a list;
// a byte-order mark cost the first frame; data after a Ctrl-Z were dropped without a word; at
// 1e-21 times the microvolts Omega came out 6.238 (5.923 in doubles); one sample of 1e20, the
// recording at 1e18, 1e-30 or 1e-40 times, and all zeros gave a row of 0.000 and "---" with
// status 0.
TEST(StatsRecording, VariantsOfARecordingGiveItsRowOrEndTheRun)
{
    REQUIRE_SHARED_DATA();
    Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string data = zobe_test::shared_data("/eeglab30/");
    const std::string seg01 = zobe_test::read_whole_file(data + "small/seg01.eeg");
    const std::string seg02 = zobe_test::read_whole_file(data + "small/seg02.eeg");
    const auto frames = read_tokens(data + "small/seg01.eeg");
    std::string marked = seg01;
    size_t line_2000 = 0;
    for (int line = 0; line < 2000; ++line)
        line_2000 = marked.find('\n', line_2000) + 1;
    marked.insert(line_2000, "boundary marker\n");
    // The lines that lose nothing: a first line that begins like a section name, a long word in
    // a header line, and notes at frame boundaries, on lines of their own and after a frame.
    std::string annotated = "//Maps of subject 3, exported\r\n# exported from /data/" +
                            std::string(300, 'p') + "/s01.edf\r\n";
    for (size_t start = 0, line = 0; start < seg01.size(); ++line) {
        const size_t end = seg01.find('\n', start);
        std::string text = seg01.substr(start, end - start);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        annotated += text + (line % 300 == 150 ? " % note 5\r\n" : "\r\n");
        if (line % 500 == 250)
            annotated += "boundary " + std::to_string(line) + "\r\n";
        start = end == std::string::npos ? seg01.size() : end + 1;
    }
    std::string spike = seg01;
    size_t frame_999 = 0;
    for (int line = 0; line < 999; ++line)
        frame_999 = spike.find('\n', frame_999) + 1;
    spike.replace(frame_999, spike.find(' ', frame_999) - frame_999, "1e20");
    const std::string too_small =
        ": the squares of the values of every frame fall below the range of 4-byte reals.";
    const struct {
        const char *name;
        std::string text;
        std::string err;  // "": the row of seg01.eeg; else a piece of the error
    } cases[] = {
        {"seg01.eeg", seg01, ""},
        {"m.eeg", marked, ""},
        {"annotated.eeg", annotated, ""},
        {"bom.eeg", "\xEF\xBB\xBF" + seg01, ""},
        {"exported.eeg", "// exported at 128 Hz\n" + seg01, ""},
        {"joined.eeg", seg01 + "\x1a" + seg02,
         "WARNING: EEG file joined.eeg goes on after a Ctrl-Z"},
        {"small.eeg", scaled_text(frames, 1e-21), ""},
        {"large.eeg", scaled_text(frames, 1e16), ""},
        {"spike.eeg", spike,
         "ERROR: Values too large in EEG file spike.eeg (frame 999): their squares exceed the "
         "range of 4-byte reals."},
        {"e18.eeg", scaled_text(frames, 1e18), "ERROR: Values too large in EEG file e18.eeg"},
        {"e-30.eeg", scaled_text(frames, 1e-30),
         "ERROR: Values too small in EEG file e-30.eeg" + too_small},
        {"e-40.eeg", scaled_text(frames, 1e-40),
         "ERROR: Values too small in EEG file e-40.eeg" + too_small},
        {"zeros.eeg", scaled_text(frames, 0),
         "ERROR: EEG file zeros.eeg holds no GFP peak (no frame whose GFP is above both its "
         "neighbours'), so it is no case of the statistics."},
    };
    std::string row_of_seg01;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zobe_test::write_whole_file(dir / c.name, c.text);
        zobe_test::write_whole_file(dir / "v.mmp", model_map_text(frames, {c.name}));
        std::remove((dir / "t.txt").c_str());
        zobe_test::Child_Result r = zobe_test::run_program(
            "zobe_s", {"v.mmp", "4", "t.txt", "128"}, dir.path, "",
            {{"HALT", ""}, {"LOCFILE", data + "eeglab30.loc"}, {"GRX20DRV", "memory"}});
        if (!c.err.empty()) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
        if (c.err.empty() || c.err.compare(0, 7, "WARNING") == 0) {
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string table = zobe_test::read_whole_file(dir / "t.txt");
            const std::string row = table.substr(table.find("\r\nv.mmp\t") + 2);
            if (row_of_seg01.empty())
                row_of_seg01 = row;
            EXPECT_EQ(row, row_of_seg01);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(access((dir / "t.txt").c_str(), F_OK), 0) << "no table";
        }
    }
}

}  // namespace
