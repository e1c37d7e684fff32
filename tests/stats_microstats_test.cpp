// Microstate fitting and the statistics pass: Fit_Model_Maps as a table, the pass on small
// hand-computed files (degenerate ones included), the derived row values, and the pass over the
// real recording.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "core/mapfile.h"
#include "core/mapstats.h"
#include "core/textfile.h"
#include "programs/common/parallel.h"
#include "programs/stats/microstats.h"
#include "programs/stats/stats_state.h"
#include "shared_data.h"
#include "test_files.h"

namespace {

// ---------------------------------------------------------------- Fit_Model_Maps

struct Fit_Case {
    const char *what;
    float frame[3];
    float maps[6];
    int index;
    float fit;
};

TEST(FitModelMaps, PicksTheBestAbsoluteCorrelationAndAlwaysAValidIndex)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Fit_Case cases[] = {
        {"+0.8 and -0.8: the first", {0.8f, 0.6f, 0}, {1, 0, 0, -1, 0, 0}, 0, 0.8f / 3},
        {"-0.9 beats +0.8", {1, 0, 0}, {-0.9f, 0.43589f, 0, 0.8f, 0, 0.6f}, 0, 0.9f / 3},
        {"a later, better map", {0, 1, 0}, {1, 0, 0, 0, -2, 0}, 1, 2.0f / 3},
        {"an exact tie: the lower index", {1, 1, 0}, {1, 0, 0, 0, 1, 0}, 0, 1.0f / 3},
        // Fault: a zero-norm vector left the index unset; it now correlates as 0.
        {"a frame of GFP 0", {0, 0, 0}, {1, 0, 0, 0, 1, 0}, 0, 0},
        {"a zero map before the fitting one", {0, 0, 2}, {0, 0, 0, 0, 0, 1}, 1, 2.0f / 3},
        {"all maps zero", {1, 2, 3}, {0, 0, 0, 0, 0, 0}, 0, 0},
        {"a map that is not a number", {1, 0, 0}, {nan, 0, 0, 1, 0, 0}, 1, 1.0f / 3},
    };
    for (const Fit_Case &c : cases) {
        float gfp = -1, fit = -1;
        EXPECT_EQ(Fit_Model_Maps(c.frame, c.maps, 2, 3, &gfp, &fit), c.index) << c.what;
        EXPECT_NEAR(fit, c.fit, 1e-6f) << c.what;
        EXPECT_NEAR(
            gfp,
            std::sqrt(
                (c.frame[0] * c.frame[0] + c.frame[1] * c.frame[1] + c.frame[2] * c.frame[2]) / 3),
            1e-6f)
            << c.what;
        EXPECT_EQ(Fit_Model_Maps(c.frame, c.maps, 2, 3, nullptr, nullptr), c.index) << c.what;
    }
}

// ---------------------------------------------------------------- the maps' reference

// Fault guarded: maps made from recordings that are not average-referenced keep a common part,
// which biased the fit to the average-referenced frames without a word (on a Cz-referenced copy
// of the small set one class covered 72 % of the frames). A mean over the channels above a
// tenth of the root mean square is warned about once, naming the file, the class and the ratio.
TEST(CommonReference, MapsWithACommonPartAreWarnedAboutOnce)
{
    const struct {
        const char *what;
        std::vector<float> maps;  // two maps of four channels
        double ratio;
        std::string warning;
    } cases[] = {
        {"mean 0", {1, -1, 2, -2, 3, 1, -2, -2}, 0, ""},
        {"just below a tenth", {1.2f, -0.8f, 1, -1, 1, -1, 1, -1}, 0.4 / 4 / std::sqrt(1.02), ""},
        {"the larger of two is named",
         {1, 1, 1, -1, 1, 1, 1, 1},
         1.0,
         "\tWARNING: Class 1 of the 2 model maps in m.mmp has a mean over the channels of 1.00 "
         "times its root mean square: maps made from recordings that are not average-referenced "
         "bias the fit (give average-referenced recordings).\n"},
        {"a map of no power is passed over",
         {0, 0, 0, 0, 1, 1, 1, -1},
         0.5,
         "\tWARNING: Class 1 of the 2 model maps in m.mmp has a mean over the channels of 0.50 "
         "times"},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        const double ratio = Warn_Common_Reference("m.mmp", c.maps.data(), 2, 4);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NEAR(ratio, c.ratio, 1e-6) << c.what;
        if (c.warning.empty())
            EXPECT_EQ(err, "") << c.what;
        else
            EXPECT_EQ(err.substr(0, c.warning.size()), c.warning) << c.what;
        EXPECT_EQ(err.find("WARNING", 1), err.rfind("WARNING")) << c.what << ": once";
    }
}

// ---------------------------------------------------------------- the pass on small files

// Three channels; both model directions have mean 0, so the average reference keeps them.
const float DIRECTION[2][3] = {{1, -1, 0}, {1, 1, -2}};

struct Frame {
    float amplitude;
    int direction;
};

// n frames of amplitude 1 along direction 0 (a flat GFP: no peak), then the given changes.
std::vector<Frame> background(int n)
{
    return std::vector<Frame>(n, Frame{1, 0});
}

std::string write_eeg(const std::string &name, const std::vector<Frame> &frames, int channels = 3,
                      const float (*directions)[3] = DIRECTION)
{
    std::string path = zobe_test::temp_path(name);
    FILE *f = Open_Text_File(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    for (const Frame &frame : frames) {
        for (int c = 0; c < channels; c++)
            std::fprintf(f, "%g ", frame.amplitude * directions[frame.direction][c]);
        std::fputs("\n", f);
    }
    std::fclose(f);
    return path;
}

// One pass as the driver makes it: the setup with the model maps (scaled to unit GFP) and the
// files it names, and the accumulators sized for it. Not copied: the setup points at the maps
// and names held here.
struct Pass_Run {
    Map_Array maps;
    File_Name_Table files;
    Statistics_Setup setup;
    Microstate_Totals totals;

    explicit Pass_Run(const std::vector<std::string> &names, float rate = 100,
                      const std::vector<float> &model_maps = {1, -1, 0, 1, 1, -2}, int n_models = 2,
                      int channels = 3)
        : maps(model_maps), files(names)
    {
        for (int j = 0; j < n_models; j++) {
            float *map = &maps[(size_t)j * channels];
            const float gfp = Compute_Global_Field_Power(map, channels);
            if (gfp > 0)
                for (int c = 0; c < channels; c++)
                    map[c] /= gfp;
        }
        setup.model_maps = &maps;
        setup.n_models = n_models;
        setup.channels = channels;
        setup.sampling_rate = rate;
        setup.file_names = &files;
        totals.peak_count.assign(n_models, 0);
        totals.occurrences.assign(n_models, 0);
        totals.duration_frames.assign(n_models, 0.0);
        totals.covariance.assign((size_t)channels * channels, 0.0);
    }
    Pass_Run(const Pass_Run &) = delete;
    Pass_Run &operator=(const Pass_Run &) = delete;

    void pass() { Run_Statistics_Pass(setup, &totals); }
    Microstate_Row row() const
    {
        Microstate_Row r;
        Compute_Row_Values(setup, totals, &r);
        return r;
    }
};

struct Pass_Case {
    const char *what;
    std::vector<Frame> frames;
    std::vector<int> peak_count, occurrences;
    std::vector<double> duration_frames;
};

std::vector<Frame> with(std::vector<Frame> frames, std::vector<std::pair<int, Frame>> changes)
{
    for (auto &change : changes)
        frames[change.first] = change.second;
    return frames;
}

TEST(StatisticsPass, SegmentsThePeaksOfOneFile)
{
    const Pass_Case cases[] = {
        {"two classes: halves of the gap",
         with(background(12), {{4, {5, 0}}, {9, {5, 1}}}),
         {1, 1},
         {1, 1},
         {6.5f, 5.5f}},
        {"one class: one segment of all frames",
         with(background(12), {{4, {5, 1}}, {9, {6, 1}}}),
         {0, 2},
         {0, 1},
         {0, 12}},
        {"opposite polarity stays one segment",
         with(background(12), {{4, {5, 1}}, {9, {-5, 1}}}),
         {0, 2},
         {0, 1},
         {0, 12}},
        {"a plateau is no peak; edges never peak",
         with(background(12), {{0, {9, 1}}, {4, {5, 1}}, {5, {5, 1}}, {9, {5, 0}}, {11, {9, 1}}}),
         {1, 0},
         {1, 0},
         {12, 0}},
        {"three frames: frame 1 covers all", {{1, 0}, {3, 1}, {1, 0}}, {0, 1}, {0, 1}, {0, 3}},
        {"a class change and back: three segments",
         with(background(10), {{2, {5, 0}}, {4, {5, 1}}, {6, {5, 0}}}),
         {2, 1},
         {2, 1},
         {8, 2}},
    };
    int i = 0;
    for (const Pass_Case &c : cases) {
        std::string path = write_eeg("case" + std::to_string(i++) + ".eeg", c.frames);
        Pass_Run run({path});
        run.pass();
        const int n = static_cast<int>(c.frames.size());
        EXPECT_EQ(run.totals.peak_count, c.peak_count) << c.what;
        EXPECT_EQ(run.totals.occurrences, c.occurrences) << c.what;
        EXPECT_EQ(run.totals.duration_frames, c.duration_frames) << c.what;
        EXPECT_EQ(run.totals.frame_total, n) << c.what;
        EXPECT_FLOAT_EQ(run.totals.total_time, n / 100.0f) << c.what;
        EXPECT_EQ(run.totals.covariance_count, n) << c.what << ": every frame enters once";
        EXPECT_EQ(run.totals.files_analysed, 1) << c.what;
        EXPECT_FLOAT_EQ(run.totals.fit_sum, run.totals.gfp_sum) << c.what << ": exact fits";
    }
}

TEST(StatisticsPass, FilesAddTheirPeaksAndFramesInListOrder)
{
    std::vector<std::string> files = {
        write_eeg("one_peak.eeg", {{1, 0}, {2, 0}, {1, 1}}),
        write_eeg("peaks.eeg", with(background(12), {{4, {5, 0}}, {9, {5, 1}}})),
        write_eeg("late_peak.eeg", with(background(5), {{3, {2, 0}}})),
    };
    Pass_Run run(files);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run.pass();
    // The progress line of each file goes to standard error, the closing count to standard output.
    std::string progress = "\n";
    for (const std::string &name : files)
        progress += "\r" + name + "   ";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), progress);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\r                          \r3 files analyzed\n");
    EXPECT_EQ(run.totals.peak_count, (std::vector<int>{3, 1}));
    EXPECT_EQ(run.totals.occurrences, (std::vector<int>{3, 1}));
    EXPECT_EQ(run.totals.duration_frames, (std::vector<double>{3 + 6.5 + 5, 5.5}));
    EXPECT_EQ(run.totals.frame_total, 20);
    EXPECT_EQ(run.totals.covariance_count, 20);
    EXPECT_EQ(run.totals.files_analysed, 3);
}

// The pass and the row read only their setup, and the totals own their arrays. Fault guarded:
// the pass read ZOBE_S's program record at sixteen places (so it ran only on what the driver
// had put there) and the totals pointed into the record's arrays, so a copy of them shared its
// counts with the original. Here the record holds another channel count, solution, rate and
// file, none of which may show.
TEST(StatisticsPass, ReadsOnlyItsSetupAndItsTotalsOwnTheirArrays)
{
    stats_state = Stats_State();
    stats_state.channels = 7;
    stats_state.n_models = stats_state.total_maps = 3;
    stats_state.model_maps[1].assign(3 * 7, 1.0f);
    stats_state.file_names = {zobe_test::temp_path("absent.eeg")};
    stats_state.total_files = 1;
    stats_state.sampling_rate = -1;

    Pass_Run run({write_eeg("setup.eeg", with(background(12), {{4, {5, 0}}, {9, {5, 1}}}))});
    testing::internal::CaptureStdout();
    run.pass();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\r                          \r1 files analyzed\n");
    EXPECT_EQ(run.totals.peak_count, (std::vector<int>{1, 1}));
    EXPECT_EQ(run.totals.duration_frames, (std::vector<double>{6.5, 5.5}));
    EXPECT_EQ(run.totals.covariance.size(), 9u);
    const Microstate_Row row = run.row();
    ASSERT_EQ(row.duration.size(), 2u);
    EXPECT_NEAR(row.duration[0].value, 65.0, 1e-9);  // 6.5 frames at the setup's 100 a second

    Microstate_Totals copy = run.totals;
    copy.peak_count[0] = 99;
    copy.duration_frames[1] = 0;
    EXPECT_EQ(run.totals.peak_count[0], 1);
    EXPECT_EQ(run.totals.duration_frames[1], 5.5);
    stats_state = Stats_State();
}

// Fault: an empty file, one of text lines only (or of fewer than three frames) counted as a
// case with nothing in it, so the row said "Cases 3" for two recordings. Such a file can hold
// no GFP peak: the pass ends the run naming it (the viewer still shows it).
TEST(StatisticsPass, FilesTooShortForAPeakEndTheRun)
{
    unsetenv("HALT");
    const struct {
        const char *what;
        std::string text;
        int frames;
    } cases[] = {
        {"empty", "", 0},
        {"text lines only", "Fp1 Fp2 Cz\nsubject 7\n", 0},
        {"one frame", "1 -1 0\n", 1},
        {"two frames", "Fp1 Fp2 Cz\n1 -1 0\n2 -2 0\n", 2},
    };
    const std::string peaks = write_eeg("peaks.eeg", with(background(12), {{4, {5, 0}}}));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = zobe_test::write_file("short.eeg", c.text);
        const std::string message = "ERROR: EEG file .*short.eeg holds " +
                                    std::to_string(c.frames) +
                                    " frames; the statistics need at least 3 \\(a GFP peak has "
                                    "a frame on each side\\)\\.";
        Pass_Run run({peaks, path, peaks});
        EXPECT_EXIT(run.pass(), ::testing::ExitedWithCode(1), message);
    }
}

// The files are read side by side, a worker's count at a time, and added in list order: the
// totals must be the same whatever the number of workers. Fault guarded: a worker's slot kept
// the fit sums of the file it had read before.
TEST(StatisticsPass, SameTotalsWhateverTheNumberOfWorkers)
{
    std::vector<std::string> files;
    for (int f = 0; f < 7; ++f)
        files.push_back(write_eeg(
            "w" + std::to_string(f) + ".eeg",
            with(background(12 + f), {{3, {2.0f + f, f % 2}}, {7, {5.0f - f * 0.5f, 1 - f % 2}}})));
    std::vector<double> want;
    for (int workers : {1, 2, 3, 8}) {
        SCOPED_TRACE(workers);
        Set_Worker_Count(workers);
        Pass_Run run(files);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        run.pass();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        const Microstate_Totals &t = run.totals;
        std::vector<double> got = {t.fit_sum,
                                   t.gfp_sum,
                                   t.total_time,
                                   (double)t.frame_total,
                                   t.duration_frames[0],
                                   t.duration_frames[1],
                                   (double)t.peak_count[0],
                                   (double)t.occurrences[1]};
        got.insert(got.end(), run.totals.covariance.begin(), run.totals.covariance.end());
        if (want.empty())
            want = got;
        EXPECT_EQ(got, want);
    }
    Set_Worker_Count(0);
}

// A recording that is no case ends the run naming it, as one of fewer than three frames does:
// fault guarded, a file without a GFP peak (all zeros, a flat or a rising GFP) was counted as a
// case with nothing in it (and once indexed the classes before their start). So do values
// whose squares exceed the range of 4-byte reals in one frame, or fall below it in every frame,
// with the messages of ZOBE_M: fault guarded, one corrupt sample of 1e20, or a recording scaled
// by 1e18, 1e-30 or 1e-40, gave a row of 0.000 and "---" with status 0.
TEST(StatisticsPass, RecordingsThatAreNoCaseEndTheRun)
{
    unsetenv("HALT");
    const std::string too_large = " \\(frame 7\\): their squares exceed the range of 4-byte reals";
    const std::string too_small =
        ": the squares of the values of every frame fall below the range of 4-byte reals";
    const struct {
        const char *name;
        std::vector<Frame> frames;
        std::string before, after;  // the message around the file's name
    } cases[] = {
        {"zeros.eeg", std::vector<Frame>(6, Frame{0, 0}), "", " holds no GFP peak"},
        {"flat.eeg", background(6), "", " holds no GFP peak"},
        {"rising.eeg", {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, "", " holds no GFP peak"},
        {"spike.eeg", with(background(12), {{4, {5, 0}}, {7, {1e20f, 1}}}), "Values too large in ",
         too_large},
        {"tiny.eeg", {{1e-30f, 0}, {3e-30f, 1}, {1e-30f, 0}}, "Values too small in ", too_small},
        {"subnormal.eeg",
         {{1e-40f, 0}, {3e-40f, 1}, {1e-40f, 0}},
         "Values too small in ",
         too_small},
    };
    const std::string peaks = write_eeg("fine.eeg", with(background(12), {{4, {5, 0}}}));
    for (const auto &c : cases) {
        Pass_Run run({peaks, write_eeg(c.name, c.frames)});
        EXPECT_EXIT(run.pass(), ::testing::ExitedWithCode(1),
                    "ERROR: " + c.before + "EEG file .*" + c.name + c.after)
            << c.name;
    }
}

TEST(StatisticsPass, OmegaOfOneRepeatedMapAndOfTwoOrthogonalFrames)
{
    const float directions[2][3] = {{1, -1, 0}, {0, 0, 0}};
    Pass_Run repeated(
        {write_eeg("repeated.eeg", {{1, 0}, {3, 0}, {-2, 0}, {2, 0}}, 3, directions)});
    repeated.pass();
    EXPECT_NEAR(repeated.row().omega.value, 1.0, 1e-5);

    // Four channels: (1, -1, 0, 0) and (0, 0, 1, -1), orthogonal, of equal power, mean 0; a
    // GFP peak at frame 1.
    std::string path = zobe_test::temp_path("orthogonal.eeg");
    FILE *f = Open_Text_File(path.c_str(), "w");
    std::fputs("0 0 1 -1\n2 -2 0 0\n0 0 -1 1\n0 0 1 -1\n0 0 -1 1\n", f);
    std::fclose(f);
    Pass_Run orthogonal({path}, 100, {1, -1, 0, 0, 0, 0, 1, -1}, 2, 4);
    orthogonal.pass();
    EXPECT_NEAR(orthogonal.row().omega.value, 2.0, 1e-5);
}

// ---------------------------------------------------------------- derived values

TEST(RowValues, HandComputedFromTwoClasses)
{
    Pass_Run run({write_eeg("row.eeg", with(background(12), {{4, {5, 0}}, {9, {5, 1}}}))}, 100);
    run.pass();
    const Microstate_Row row = run.row();
    EXPECT_EQ(row.cases, 1);
    ASSERT_TRUE(row.explained_variance.present);
    EXPECT_NEAR(row.explained_variance.value, 1.0, 1e-6);
    for (int k = 0; k < 2; k++) {
        EXPECT_TRUE(row.peaks[k].present && row.occurrence[k].present && row.coverage[k].present &&
                    row.duration[k].present);
        EXPECT_NEAR(row.peaks[k].value, 1 / 0.12, 1e-4);
        EXPECT_NEAR(row.occurrence[k].value, 1 / 0.12, 1e-4);
    }
    EXPECT_NEAR(row.peaks_total.value, 2 / 0.12, 1e-4);
    EXPECT_NEAR(row.occurrence_total.value, 2 / 0.12, 1e-4);
    EXPECT_NEAR(row.coverage[0].value, 6.5 / 12, 1e-9);
    EXPECT_NEAR(row.coverage[1].value, 5.5 / 12, 1e-9);
    EXPECT_NEAR(row.duration[0].value, 65.0, 1e-9);  // 6.5 frames at 100 per second
    EXPECT_NEAR(row.duration[1].value, 55.0, 1e-9);
    EXPECT_NEAR(row.duration_total.value, 60.0, 1e-5);
}

// Fault: quotients with a denominator of 0 (no peak, no occurrence, no file) came out as inf
// or nan; they are absent and written as "---".
TEST(RowValues, ZeroDenominatorsAreAbsent)
{
    EXPECT_STREQ(ABSENT_VALUE_TEXT, "---");

    // Map 2 never fits: no occurrence, so no mean duration.
    Pass_Run unused({write_eeg("unused.eeg", with(background(12), {{4, {5, 0}}, {9, {5, 1}}}))},
                    100, {1, -1, 0, 1, 1, -2, 0, 0, 1}, 3, 3);
    unused.pass();
    Microstate_Row row = unused.row();
    EXPECT_TRUE(row.peaks[2].present && row.coverage[2].present && row.occurrence[2].present);
    EXPECT_EQ(row.peaks[2].value, 0.0);
    EXPECT_FALSE(row.duration[2].present);
    EXPECT_NEAR(row.duration_total.value, 60.0, 1e-5);  // the mean of the maps that occur

    // Frames without a peak: the pass ends on such a file, but the row does not rely on it.
    Pass_Run no_peak({});
    no_peak.totals.frame_total = no_peak.totals.covariance_count = 6;
    no_peak.totals.total_time = 0.06f;
    no_peak.totals.files_analysed = 1;
    row = no_peak.row();
    EXPECT_FALSE(row.explained_variance.present);
    EXPECT_TRUE(row.peaks[0].present);
    EXPECT_EQ(row.peaks_total.value, 0.0);
    EXPECT_FALSE(row.duration[0].present || row.duration[1].present || row.duration_total.present);

    Pass_Run nothing({});  // no file analysed: every total is 0
    row = nothing.row();
    EXPECT_EQ(row.cases, 0);
    EXPECT_FALSE(row.explained_variance.present || row.peaks_total.present ||
                 row.occurrence_total.present || row.duration_total.present);
    for (int k = 0; k < 2; k++)
        EXPECT_FALSE(row.peaks[k].present || row.coverage[k].present || row.occurrence[k].present ||
                     row.duration[k].present);
    for (const Row_Value *v : {&row.explained_variance, &row.peaks_total, &row.omega})
        EXPECT_TRUE(std::isfinite(v->value));
}

// Fault: the 0 of a decomposition that failed (no frame at all) was written as Omega 0.000,
// below its least value 1; it is absent.
TEST(RowValues, OmegaOfAFailedDecompositionIsAbsent)
{
    Pass_Run nothing({});
    Microstate_Row row = nothing.row();
    EXPECT_FALSE(row.omega.present);

    Pass_Run one_map({write_eeg("omega.eeg", {{1, 0}, {2, 0}, {1, 0}})});
    one_map.pass();
    row = one_map.row();
    EXPECT_TRUE(row.omega.present);
    EXPECT_NEAR(row.omega.value, 1.0, 1e-5);
}

// Fault: a sampling rate of 0, below 0 or not finite made every rate and duration meaningless;
// one so small that the row's times overflow (1e-38) wrote "inf" and rates of 0. From 1e-15 on
// no count of frames overflows them.
TEST(StatisticsPass, InvalidSamplingRateIsRefused)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float rate : {0.0f, -0.0f, -128.0f, inf, -inf, nan, 1e-38f, 1e-30f, 0.99e-15f})
        EXPECT_EQ(Check_Sampling_Rate(rate), 0) << rate;
    for (float rate : {128.0f, 0.5f, 1e-6f, 1e-15f})
        EXPECT_EQ(Check_Sampling_Rate(rate), 1) << rate;

    unsetenv("HALT");
    std::string path = write_eeg("rate.eeg", background(4));
    for (float rate : {0.0f, -1.0f, nan, inf, 1e-38f}) {
        Pass_Run run({path}, rate);
        EXPECT_EXIT(run.pass(), ::testing::ExitedWithCode(1),
                    "ERROR: The sampling rate must be a finite number of at least "
                    "0.000000000000001")
            << rate;
    }
    // The smallest rate gives finite cells for the largest count of frames the pass can add up.
    Microstate_Totals totals;
    totals.peak_count = {1, 1};
    totals.occurrences = {1, 1};
    totals.duration_frames = {0x1p62, 1};
    totals.frame_total = (long long)1 << 62;
    totals.total_time = (float)(0x1p62 / 1e-15f);
    totals.files_analysed = 1;
    Statistics_Setup setup;
    setup.n_models = 2;
    setup.sampling_rate = 1e-15f;
    Microstate_Row row;
    Compute_Row_Values(setup, totals, &row);
    for (const Row_Value &v : {row.peaks[0], row.occurrence[0], row.duration[0], row.duration_total,
                               row.peaks_total, row.occurrence_total})
        EXPECT_TRUE(std::isfinite(v.value) && v.present);
    EXPECT_GT(row.peaks[0].value, 0.0);
}

// Fault guarded: a file whose values are no whole number of frames (a montage of other channels
// than the recording's) was reported as "Cannot open file" although it opened. The cause names
// the file, its values, the channel count and LOCFILE.
TEST(StatisticsPass, UnreadableFileEndsTheRun)
{
    unsetenv("HALT");
    setenv("LOCFILE", "/x/m19.loc", 1);
    const std::string partial = zobe_test::write_file("partial.eeg", "1 2 3\n4 5 6\n7 8\n");
    const std::string absent = zobe_test::temp_path("absent.eeg");
    const struct {
        std::string path, message;
    } cases[] = {
        {partial,
         "\tThe 8 values of .*partial.eeg are no whole number of frames of the 3 channels of "
         "the montage in LOCFILE \\(/x/m19.loc\\): 2 left over\n\a\n\tChannel number "
         "mismatch in .*partial.eeg\n"},
        {absent, "ERROR: Cannot open file .*absent\\.eeg\\."},
        {"/proc/self/mem", "ERROR: Cannot read file /proc/self/mem\\."},
    };
    for (const auto &c : cases) {
        Pass_Run run({c.path});
        EXPECT_EXIT(run.pass(), ::testing::ExitedWithCode(1), c.message);
    }
    unsetenv("LOCFILE");
}

// ---------------------------------------------------------------- the real recording

// Fault guarded: a 19-channel montage on the 30-channel recording ended in "Cannot open file"
// after the right warning. The pass and the viewer's reading now name the cause.
TEST(StatisticsPass, RealRecordingOnAMontageOfOtherChannels)
{
    REQUIRE_SHARED_DATA();
    unsetenv("HALT");
    setenv("LOCFILE", "m19.loc", 1);
    const std::string file = std::string(ZOBE_SHARED_DATA) + "/eeglab30/small/seg01.eeg";
    const std::string message =
        "\tWARNING: The first data line of .*seg01.eeg holds 30 values, but the montage in "
        "LOCFILE \\(m19.loc\\) has 19 channels.\n\tThe 149940 values of .*seg01.eeg are no "
        "whole number of frames of the 19 channels of the montage in LOCFILE \\(m19.loc\\): 11 "
        "left over\n\a\n\tChannel number mismatch in .*seg01.eeg\n";
    Pass_Run run({file}, 128, std::vector<float>(2 * 19, 1.0f), 2, 19);
    EXPECT_EXIT(run.pass(), ::testing::ExitedWithCode(1), message);
    EXPECT_EXIT(
        {
            int n = 0;
            Read_Eeg_File(file.c_str(), 19, &n);
        },
        ::testing::ExitedWithCode(1), message);
    unsetenv("LOCFILE");
}

TEST(StatisticsPass, RealRecordingPeaksDurationsAndCoverage)
{
    REQUIRE_SHARED_DATA();
    const std::string dir = std::string(ZOBE_SHARED_DATA) + "/eeglab30/small/";
    const int channels = 30;
    std::vector<std::string> files;
    for (int i = 1; i <= 6; i++)
        files.push_back(dir + "seg0" + std::to_string(i) + ".eeg");

    // Any four maps: four frames of the first file.
    int frames_read = 0;
    Map_Array first = Read_Map_File(files[0].c_str(), &frames_read, channels, 0);
    ASSERT_EQ(frames_read, 4998);
    std::vector<float> maps;
    for (int t : {100, 1700, 2900, 4100})
        maps.insert(maps.end(), first.begin() + t * channels, first.begin() + (t + 1) * channels);

    int peaks = 0;
    for (const std::string &file : files) {  // per file: the durations cover its frames
        Pass_Run run({file}, 128, maps, 4, channels);
        run.pass();
        const Microstate_Totals &t = run.totals;
        EXPECT_EQ(t.frame_total, 4998) << file;
        EXPECT_EQ(std::accumulate(t.duration_frames.begin(), t.duration_frames.end(), 0.0), 4998.0)
            << file;
        peaks += std::accumulate(t.peak_count.begin(), t.peak_count.end(), 0);
    }
    EXPECT_EQ(peaks, 5554);

    Pass_Run run(files, 128, maps, 4, channels);
    run.pass();
    EXPECT_EQ(std::accumulate(run.totals.peak_count.begin(), run.totals.peak_count.end(), 0), 5554);
    EXPECT_EQ(run.totals.frame_total, 29988);
    EXPECT_EQ(run.totals.files_analysed, 6);
    const Microstate_Row row = run.row();
    double coverage = 0;
    for (const Row_Value &c : row.coverage)
        coverage += c.value;
    EXPECT_NEAR(coverage, 1.0, 1e-9);
    EXPECT_GT(row.explained_variance.value, 0.0);
    EXPECT_LT(row.explained_variance.value, 1.0);
    EXPECT_NEAR(row.peaks_total.value, 5554 / (29988 / 128.0), 1e-2);
    EXPECT_GT(row.omega.value, 1.0);
}

}  // namespace
