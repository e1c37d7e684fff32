// Recordings as every program reads them: the peak rule against a naive oracle, the window of
// the reader against the rule on the whole curve, the value check, and the record of a read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/mapstats.h"
#include "programs/common/recording.h"

#include "test_files.h"

namespace {

using zobe_test::write_file;

// Two channels: frame t is (v[t], 0), so its GFP is |v[t]| / sqrt(2).
std::string two_channel_text(const std::vector<float> &v)
{
    std::string text;
    char value[32];
    for (float x : v) {
        std::snprintf(value, sizeof value, "%.9g 0\n", x);
        text += value;
    }
    return text;
}

// Reads the file through a Recording_Reader: the frames it calls peaks, and the record.
std::vector<long long> reader_peaks(const std::string &path, unsigned flags, Recording_Read *read)
{
    std::vector<long long> peaks;
    Recording_Reader reader;
    Open_Recording(&reader, path.c_str(), 2, flags);
    while (Read_Recording_Frame(&reader) > 0)
        if (Peak_Before_Newest(reader))
            peaks.push_back(reader.read.frames - 2);
    Close_Recording(&reader);
    *read = reader.read;
    return peaks;
}

// Fault guarded: the peak rule lived in three files (ZOBE_M's loader, ZOBE_S's pass, its
// viewer), each with its own index arithmetic over its own window, free to drift apart. The
// reader's window finds exactly the frames that the rule finds on the whole curve, and those
// are the strict local maxima of a naive oracle.
TEST(RecordingReader, PeaksAreThoseOfTheRuleOnTheWholeCurve)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char *what;
        std::vector<float> values;
    } cases[] = {
        {"empty", {}},
        {"one frame", {5}},
        {"two frames", {1, 5}},
        {"three, middle largest", {1, 5, 1}},
        {"three, middle smallest", {5, 1, 5}},
        {"edges are no peaks", {9, 1, 2, 1, 9}},
        {"a plateau is no peak", {1, 3, 3, 1, 2, 1}},
        {"rising", {1, 2, 3, 4, 5}},
        {"alternating", {1, 3, 1, 3, 1, 3, 1, 3, 1}},
        {"sign does not count", {1, -4, 2, 5, -6, 1}},
        {"a long curve", {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4, 6, 2, 6}},
    };
    for (const auto &c : cases) {
        const std::string path = write_file("peaks.eeg", two_channel_text(c.values));
        Recording_Read read;
        const std::vector<long long> found = reader_peaks(path, 0, &read);
        EXPECT_EQ(read.status, RESULT_OK) << c.what;
        EXPECT_EQ(read.frames, (long long)c.values.size()) << c.what;
        std::vector<float> gfp;
        for (float v : c.values) {
            const float frame[2] = {v, 0};
            gfp.push_back(Compute_Global_Field_Power(frame, 2));
        }
        std::vector<long long> by_rule, by_oracle;
        for (long long t = 1; t + 1 < (long long)gfp.size(); ++t) {
            if (Is_Gfp_Peak(gfp.data(), t))
                by_rule.push_back(t);
            const float a = std::fabs(c.values[t - 1]), b = std::fabs(c.values[t]),
                        d = std::fabs(c.values[t + 1]);
            if (b > a && b > d)
                by_oracle.push_back(t);
        }
        EXPECT_EQ(found, by_rule) << c.what;
        EXPECT_EQ(found, by_oracle) << c.what;
    }
    // A GFP that is no number is no peak, and makes no neighbour one.
    const float curve[5] = {1, nan, 1, 2, 1};
    EXPECT_EQ(Is_Gfp_Peak(curve, 1), 0);
    EXPECT_EQ(Is_Gfp_Peak(curve, 2), 0);
    EXPECT_EQ(Is_Gfp_Peak(curve, 3), 1);
}

// The value check of the one rule, for ZOBE_M and ZOBE_S alike. Faults guarded: a frame whose
// squares overflow read as no peak and poisoned every sum; values whose squares all underflow
// gave GFPs of too few digits (or 0), so no peak or wrong ones. Zeros, values in volts and a
// tail of tiny values in a sound recording (a filter's decay) read as any other.
TEST(RecordingReader, ValueCheck)
{
    const struct {
        const char *what;
        std::vector<float> values;
        unsigned flags;
        int status;
        long long frame;  // RECORDING_TOO_LARGE
    } cases[] = {
        {"microvolts", {1, 5, 1}, 0, RESULT_OK, 0},
        {"volts", {1e-6f, 5e-6f, 1e-6f}, 0, RESULT_OK, 0},
        {"zeros", {0, 0, 0, 0}, 0, RESULT_OK, 0},
        {"a tail of tiny values", {1, 5, 1, 1e-30f, 1e-40f, 0}, 0, RESULT_OK, 0},
        {"tiny values first", {1e-30f, 1e-40f, 1, 5, 1}, 0, RESULT_OK, 0},
        {"squares overflow", {1, 5, 1e20f, 1}, 0, RECORDING_TOO_LARGE, 2},
        {"squares overflow, re-referenced",
         {1, 3e19f},
         MAP_FILE_AVERAGE_REFERENCE,
         RECORDING_TOO_LARGE,
         1},
        {"squares underflow everywhere", {1e-30f, 3e-30f, 1e-30f}, 0, RECORDING_TOO_SMALL, 0},
        {"subnormal values", {1e-40f, 3e-40f, 0}, 0, RECORDING_TOO_SMALL, 0},
        {"squares just within the range", {1e-19f, 3e-19f, 1e-19f}, 0, RESULT_OK, 0},
    };
    for (const auto &c : cases) {
        const std::string path = write_file("values.eeg", two_channel_text(c.values));
        Recording_Read read;
        reader_peaks(path, c.flags, &read);
        EXPECT_EQ(read.status, c.status) << c.what;
        if (c.status == RECORDING_TOO_LARGE) {
            EXPECT_EQ(read.frame, c.frame) << c.what;
        }
    }
}

// The record of how a read ended, which every program checks alike.
TEST(RecordingReader, RecordOfTheRead)
{
    Recording_Read read;
    reader_peaks(write_file("record.eeg", "Fp1 Fp2\r\n1 2 3\r\n4\r\n\x1a"
                                          "5 6\r\n"),
                 0, &read);
    EXPECT_EQ(read.status, RESULT_OK);
    EXPECT_EQ(read.frames, 2);
    EXPECT_EQ(read.first_line_values, 3);
    EXPECT_TRUE(read.data_after_ctrl_z);

    reader_peaks(write_file("partial.eeg", "1 2\n3 4\n5\n"), 0, &read);
    EXPECT_EQ(read.status, RESULT_BAD_CONTENT);
    EXPECT_EQ(read.values, 5);
    EXPECT_EQ(read.partial, 1);
    EXPECT_FALSE(read.data_after_ctrl_z);

    reader_peaks(write_file("word.eeg", "1 2\nx 3 4\n"), 0, &read);
    EXPECT_EQ(read.status, MAP_FILE_BAD_VALUE);
    EXPECT_EQ(read.fault.line, 2);
    EXPECT_EQ(read.fault.token, "x");

    reader_peaks(zobe_test::temp_path("absent.eeg"), 0, &read);
    EXPECT_EQ(read.status, RESULT_CANNOT_OPEN);
    EXPECT_EQ(read.open_error, ENOENT);
}

}  // namespace
