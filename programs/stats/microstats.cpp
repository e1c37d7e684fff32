// Microstate fitting and the statistics pass of ZOBE_S.
//
// Reads stats_state. The pass holds one file's frames and classes at a time; everything it
// learns goes into the caller's Microstate_Totals. A peak sequence becomes segments: a segment
// ends where the class changes, and the frames between two peaks are split in halves between
// them. Fatal ends: a file that cannot be read, a value that is no finite number, no memory,
// an invalid sampling rate.
#include "programs/stats/microstats.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "core/exits.h"
#include "core/mapfile.h"
#include "core/mapstats.h"
#include "core/montage.h"
#include "programs/common/listfile.h"
#include "programs/stats/stats_state.h"

const char ABSENT_VALUE_TEXT[] = "---";

namespace {

const char PROGRESS_LINE[] = "\r%s   ";
const char FILES_ANALYSED[] = "\r                          \r%i files analyzed\n";
const char CLASS_LABEL[] = "EEG Class";
const char BAD_SAMPLING_RATE[] = "The sampling rate must be a finite number above 0";
const char NO_SUCH_SOLUTION[] = "The model-map file holds no solution of that number of maps";
const char NOT_A_NUMBER[] = "Not a number in EEG file %s (frame %i, value %i): \"%s\"";
const char OUT_OF_RANGE[] = "Value out of range in EEG file %s (frame %i, value %i): \"%s\"";
const char FIRST_LINE[] = "The first data line";

enum { NOT_A_PEAK = -1 };

// Strict local maximum of the GFP; t must have a neighbour on each side.
bool is_gfp_peak(const float *frames, int t, int channels)
{
    float gfp = Compute_Global_Field_Power(frames + t * channels, channels);
    return Compute_Global_Field_Power(frames + (t - 1) * channels, channels) < gfp &&
           Compute_Global_Field_Power(frames + (t + 1) * channels, channels) < gfp;
}

// Durations and occurrences of one file's peak sequence; a file without any peak has no
// segment and adds nothing.
void add_segments(const std::vector<int> &classes, Microstate_Totals *totals)
{
    const int n = static_cast<int>(classes.size());
    int first = 0;
    while (first < n && classes[first] == NOT_A_PEAK)
        first++;
    if (first == n)
        return;
    totals->duration_frames[classes[first]] += static_cast<float>(first);
    int previous = first;
    for (int t = first + 1; t < n; t++) {
        if (classes[t] == NOT_A_PEAK)
            continue;
        if (classes[t] != classes[previous])
            totals->occurrences[classes[previous]] += 1;
        float half_gap = static_cast<float>(t - previous) / 2;
        totals->duration_frames[classes[previous]] += half_gap;
        totals->duration_frames[classes[t]] += half_gap;
        previous = t;
    }
    totals->occurrences[classes[previous]] += 1;
    totals->duration_frames[classes[previous]] += static_cast<float>(n - previous);
}

void analyse_file(const char *name, float sampling_rate, Microstate_Totals *totals)
{
    const int channels = stats_state.channels;
    const int n_models = stats_state.n_models;
    const float *model_maps = stats_state.model_maps[n_models - 2].data();

    int n = 0;
    Map_Array frames = Read_Eeg_File(name, &n);
    std::vector<int> classes;
    try {
        classes.assign(static_cast<size_t>(n), NOT_A_PEAK);
    } catch (const std::exception &) {
        Exit_No_Memory_For(CLASS_LABEL);
    }

    totals->total_time += n / sampling_rate;
    totals->frame_total += n;

    // Every frame enters the covariance exactly once, peak or not; frames 0 and n - 1 have a
    // single neighbour and are never peaks (in a one-frame file they are the same frame).
    if (n >= 1)
        Add_Pca_Map(&totals->pca, frames.data());
    for (int t = 1; t <= n - 2; t++) {
        const float *frame = frames.data() + t * channels;
        Add_Pca_Map(&totals->pca, frame);
        if (!is_gfp_peak(frames.data(), t, channels))
            continue;
        float gfp = 0.0f;
        float fit = 0.0f;
        int model = Fit_Model_Maps(frame, model_maps, n_models, channels, &gfp, &fit);
        classes[t] = model;
        totals->fit_sum += fit;
        totals->gfp_sum += gfp;
        totals->peak_count[model] += 1;
    }
    if (n >= 2)
        Add_Pca_Map(&totals->pca, frames.data() + (n - 1) * channels);

    add_segments(classes, totals);
    totals->files_analysed += 1;
}

// A quotient whose denominator is 0 has no value; the row shows it as absent.
Row_Value quotient(double numerator, double denominator)
{
    Row_Value v;
    if (denominator != 0.0) {
        v.value = numerator / denominator;
        v.present = 1;
    }
    return v;
}

// Sum of the present values in a 4-byte real; present when any term is.
Row_Value total_of(const std::vector<Row_Value> &values)
{
    Row_Value total;
    float sum = 0.0f;
    for (const Row_Value &v : values)
        if (v.present) {
            sum = static_cast<float>(sum + v.value);
            total.present = 1;
        }
    total.value = sum;
    return total;
}

}  // namespace

int Fit_Model_Maps(const float *frame, const float *maps, int n_maps, int n_channels, float *gfp,
                   float *fit)
{
    float frame_gfp = Compute_Global_Field_Power(frame, n_channels);
    float best = -1.0f;
    int index = 0;
    for (int i = 0; i < n_maps; i++) {
        float r = std::fabs(Compute_Map_Correlation(frame, maps + i * n_channels, n_channels));
        // A frame or map of norm 0 (or not finite) has no direction: it correlates with nothing.
        if (!std::isfinite(r))
            r = 0.0f;
        if (r > best) {
            best = r;
            index = i;
        }
    }
    if (gfp != nullptr)
        *gfp = frame_gfp;
    if (fit != nullptr)
        *fit = std::fabs(Compute_Mean_Product(frame, maps + index * n_channels, n_channels));
    return index;
}

Map_Array Read_Eeg_File(const char *name, int *n_frames)
{
    int n = 0;  // all frames
    Map_File_Fault fault;
    int first_line = 0;
    Map_Array frames =
        Read_Map_File(name, &n, stats_state.channels, MAP_FILE_AVERAGE_REFERENCE | MAP_FILE_STRICT,
                      &fault, &first_line);
    const int open_error = errno;
    // Printed first, as it may explain a failure below.
    if (first_line > 0)
        Warn_Channel_Count(FIRST_LINE, name, first_line, stats_state.channels);
    if (n == MAP_FILE_BAD_VALUE) {
        // A value that is no number would shift or poison every later value of the file.
        const char *format = fault.out_of_range ? OUT_OF_RANGE : NOT_A_NUMBER;
        const int size =
            std::snprintf(nullptr, 0, format, name, fault.map, fault.channel, fault.token.c_str());
        std::string message(static_cast<size_t>(size) + 1, '\0');
        std::snprintf(&message[0], message.size(), format, name, fault.map, fault.channel,
                      fault.token.c_str());
        message.resize(static_cast<size_t>(size));
        Exit_With_Error(message.c_str());
    }
    if (n == MAP_FILE_CANNOT_OPEN) {
        errno = open_error;
        Exit_Cannot_Open_Listed(name);
    }
    if (n < 0)
        Exit_Cannot_Open(name);
    *n_frames = n;
    return frames;
}

int Check_Sampling_Rate(float sampling_rate)
{
    return std::isfinite(sampling_rate) && sampling_rate > 0.0f ? 1 : 0;
}

void Run_Statistics_Pass(Microstate_Totals *totals, float sampling_rate)
{
    // Every time and rate of the row divides by the sampling rate.
    if (!Check_Sampling_Rate(sampling_rate))
        Exit_With_Error(BAD_SAMPLING_RATE);
    if (stats_state.n_models < 2 || stats_state.n_models > stats_state.total_maps ||
        stats_state.model_maps[stats_state.n_models - 2].empty())
        Exit_With_Error(NO_SUCH_SOLUTION);

    std::fputs("\n", stderr);
    for (int f = 0; f < stats_state.total_files; f++) {
        const char *name = stats_state.file_names[f].c_str();
        std::fprintf(stderr, PROGRESS_LINE, name);
        analyse_file(name, sampling_rate, totals);
    }
    std::printf(FILES_ANALYSED, totals->files_analysed);
    std::fflush(stdout);
}

void Compute_Row_Values(Microstate_Totals *totals, int n_maps, float sampling_rate,
                        Microstate_Row *row)
{
    row->cases = totals->files_analysed;
    row->explained_variance = quotient(totals->fit_sum, totals->gfp_sum);
    row->peaks.assign(n_maps, Row_Value());
    row->coverage.assign(n_maps, Row_Value());
    row->occurrence.assign(n_maps, Row_Value());
    row->duration.assign(n_maps, Row_Value());
    for (int k = 0; k < n_maps; k++) {
        row->peaks[k] = quotient(totals->peak_count[k], totals->total_time);
        row->coverage[k] = quotient(totals->duration_frames[k], totals->frame_total);
        row->occurrence[k] = quotient(totals->occurrences[k], totals->total_time);
        // A map that never occurs has no mean duration.
        if (totals->occurrences[k] > 0)
            row->duration[k] = quotient(static_cast<double>(totals->duration_frames[k]) /
                                            totals->occurrences[k] * 1000.0,
                                        sampling_rate);
    }
    row->peaks_total = total_of(row->peaks);
    row->occurrence_total = total_of(row->occurrence);

    Row_Value duration_sum = total_of(row->duration);
    int durations = 0;
    for (const Row_Value &v : row->duration)
        durations += v.present;
    if (durations > 0) {
        row->duration_total.value = static_cast<float>(duration_sum.value) / durations;
        row->duration_total.present = 1;
    } else {
        row->duration_total = Row_Value();
    }

    // Omega is at least 1; the 0 of a failed decomposition is no value.
    const float omega = Compute_Omega_Complexity(&totals->pca);
    row->omega.value = omega;
    row->omega.present = omega > 0.0f && std::isfinite(omega) ? 1 : 0;
}
