// Microstate fitting and the statistics pass of ZOBE_S.
//
// Reads only its setup. The pass streams each file through a window of three frames, so its
// memory does not grow with the recording's length (the covariance is channels^2 doubles); the
// files are read side by side and added in list order. Everything it learns goes into the
// caller's Microstate_Totals. Fatal ends: a file that cannot be read by the rule of recordings
// (programs/common/recording.h), one that ends inside a frame, holds too few frames or no GFP
// peak, no memory, an invalid sampling rate.
#include "programs/stats/microstats.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "core/exits.h"
#include "core/mapfile.h"
#include "core/mapstats.h"
#include "core/montage.h"
#include "core/pca.h"
#include "core/text_format.h"
#include "programs/common/listfile.h"
#include "programs/common/parallel.h"
#include "programs/common/recording.h"

const char ABSENT_VALUE_TEXT[] = "---";
const double COMMON_PART_LIMIT = 0.1;

namespace {

const char PROGRESS_LINE[] = "\r%s   ";
const char FILES_ANALYSED[] = "\r                          \r%i files analyzed\n";
const char CLASS_LABEL[] = "EEG Class";
const char BAD_SAMPLING_RATE[] =
    "The sampling rate must be a finite number of at least 0.000000000000001";
const char NO_SUCH_SOLUTION[] = "The model-map file holds no solution of that number of maps";
const char TOO_FEW_FRAMES[] = "EEG file %s holds %lld frames; the statistics need at least %i (a "
                              "GFP peak has a frame on each side)";
const char NO_PEAK[] = "EEG file %s holds no GFP peak (no frame whose GFP is above both its "
                       "neighbours'), so it is no case of the statistics";

const char COMMON_PART_WARNING[] =
    "\tWARNING: Class %i of the %i model maps in %s has a mean over the channels of %.2f times "
    "its root mean square: maps made from recordings that are not average-referenced bias the "
    "fit (give average-referenced recordings).\n";

// The row's times are 4-byte reals: seconds (frames / rate, summed over the files) and the
// milliseconds of the mean durations (up to frames x 1000 / rate, summed over up to 21 maps)
// stay finite for every count of frames the pass can add up (below 2^62) from this rate on:
// 2^62 x 1000 x 21 / FLT_MAX is 2.9e-16. Below it a cell could read "inf", or a rate 0.
const float MIN_SAMPLING_RATE = 1e-15f;

// The frames a file must hold: a peak and its two neighbours.
const int MIN_FRAMES = 3;

// Every reader of ZOBE_S takes recordings by their rule, with the average reference.
const unsigned RECORDING_FLAGS = MAP_FILE_AVERAGE_REFERENCE | MAP_FILE_STRICT;

// Adds x x^T of every frame of the batch (count frames of ch doubles) to the upper triangle of
// cov (ch x ch, row-major), the frames one after the other. Rows are taken in pieces of 8 and 4
// so that the compiler's cheapest vectorising takes them.
void add_outer_products(double *cov, const double *batch, int count, int ch)
{
    for (int i = 0; i < ch; ++i) {
        double *row = cov + (size_t)i * ch;
        for (int p = 0; p < count; ++p) {
            const double *x = batch + (size_t)p * ch;
            const double xi = x[i];
            int l = i;
            for (; l + 8 <= ch; l += 8)
                for (int q = 0; q < 8; ++q)
                    row[l + q] += xi * x[l + q];
            for (; l + 4 <= ch; l += 4)
                for (int q = 0; q < 4; ++q)
                    row[l + q] += xi * x[l + q];
            for (; l < ch; ++l)
                row[l] += xi * x[l];
        }
    }
}

// Frames gathered for one batch of outer products.
const int COVARIANCE_BATCH = 32;

// What one file adds to the totals, made on its own so that files can be read side by side.
struct File_Statistics {
    Recording_Read read;
    long long peaks = 0;
    double fit_sum = 0, gfp_sum = 0;
    std::vector<int> peak_count, occurrences;
    std::vector<double> duration_frames;
    std::vector<double> covariance;  // channels x channels, upper triangle
};

// The segments of a peak sequence taken peak by peak: a segment ends where the class changes,
// the frames between two peaks are split in halves between them, the frames before the first
// peak belong to it and those from the last one on to the last.
struct Segmenter {
    long long first = -1;  // the file's first peak, -1 before it
    long long previous = 0;
    int previous_class = 0;
};

void add_peak(Segmenter *g, long long t, int c, File_Statistics *out)
{
    if (g->first < 0) {
        g->first = t;
        out->duration_frames[c] += (double)t;
    } else {
        if (c != g->previous_class)
            out->occurrences[g->previous_class] += 1;
        const double half_gap = (t - g->previous) / 2.0;
        out->duration_frames[g->previous_class] += half_gap;
        out->duration_frames[c] += half_gap;
    }
    g->previous = t;
    g->previous_class = c;
}

// A file without any peak has no segment and adds nothing.
void end_segments(const Segmenter &g, long long n, File_Statistics *out)
{
    if (g.first < 0)
        return;
    out->occurrences[g.previous_class] += 1;
    out->duration_frames[g.previous_class] += (double)(n - g.previous);
}

// Streams one file through a window of three frames: every frame enters the covariance once,
// peak or not; frames 0 and n - 1 have a single neighbour and are never peaks.
void analyse_file(const Statistics_Setup &setup, const char *name, File_Statistics *out)
{
    const int channels = setup.channels;
    const int n_models = setup.n_models;
    const float *model_maps = setup.model_maps->data();
    out->read = Recording_Read();
    out->peaks = 0;
    out->fit_sum = out->gfp_sum = 0;
    out->peak_count.assign((size_t)n_models, 0);
    out->occurrences.assign((size_t)n_models, 0);
    out->duration_frames.assign((size_t)n_models, 0.0);
    out->covariance.assign((size_t)channels * channels, 0.0);

    Recording_Reader reader;
    std::vector<double> batch;
    int batched = 0;
    Segmenter segments;
    if (Open_Recording(&reader, name, channels, RECORDING_FLAGS) == RESULT_OK)
        batch.resize((size_t)COVARIANCE_BATCH * channels);
    while (Read_Recording_Frame(&reader) > 0) {
        const long long n = reader.read.frames;  // frame n - 1 is the newest
        const float *newest = Recording_Frame(reader, n - 1);
        for (int c = 0; c < channels; ++c)
            batch[(size_t)batched * channels + c] = newest[c];
        if (++batched == COVARIANCE_BATCH) {
            add_outer_products(out->covariance.data(), batch.data(), batched, channels);
            batched = 0;
        }
        if (Peak_Before_Newest(reader)) {
            const float *frame = Recording_Frame(reader, n - 2);
            float frame_gfp = 0.0f, fit = 0.0f;
            const int model =
                Fit_Model_Maps(frame, model_maps, n_models, channels, &frame_gfp, &fit);
            out->fit_sum += fit;
            out->gfp_sum += frame_gfp;
            out->peak_count[(size_t)model] += 1;
            ++out->peaks;
            add_peak(&segments, n - 2, model, out);
        }
    }
    Close_Recording(&reader);
    out->read = reader.read;
    if (out->read.status != RESULT_OK)
        return;
    if (batched > 0)
        add_outer_products(out->covariance.data(), batch.data(), batched, channels);
    end_segments(segments, out->read.frames, out);
}

// Ends the run on a file that could not be read whole by the rule of recordings; returns for a
// sound file. The first-line warning comes first, as it may explain the failure.
void check_file_read(const char *name, int channels, const Recording_Read &read)
{
    Warn_Recording_Read(name, channels, read);
    Exit_On_Recording_Fault(name, read);
    if (read.status == RESULT_BAD_CONTENT) {
        Print_Frame_Mismatch_Cause(name, read.values, read.partial, channels);
        Exit_With_Message(CHANNEL_MISMATCH_TEXT, name);
    }
    if (read.status < 0)
        Exit_No_Memory_For(CLASS_LABEL);
}

// Adds a file's statistics to the totals; the files are added in list order.
void add_file(const Statistics_Setup &setup, const char *name, const File_Statistics &file,
              Microstate_Totals *totals)
{
    check_file_read(name, setup.channels, file.read);
    const long long frames = file.read.frames;
    // An empty file, or one of text lines only, would count as a case with nothing in it.
    if (frames < MIN_FRAMES)
        Exit_With_Error(Format_Text(TOO_FEW_FRAMES, name, frames, MIN_FRAMES).c_str());
    // Nor is one without a GFP peak a case: no frame of it is fitted (all zeros, a flat GFP).
    if (file.peaks == 0)
        Exit_With_Error(Format_Text(NO_PEAK, name).c_str());
    const int n_models = setup.n_models;
    totals->total_time += frames / setup.sampling_rate;
    totals->frame_total += frames;
    totals->fit_sum += file.fit_sum;
    totals->gfp_sum += file.gfp_sum;
    for (int k = 0; k < n_models; ++k) {
        totals->peak_count[k] += file.peak_count[(size_t)k];
        totals->occurrences[k] += file.occurrences[(size_t)k];
        totals->duration_frames[k] += file.duration_frames[(size_t)k];
    }
    for (size_t e = 0; e < file.covariance.size(); ++e)
        totals->covariance[e] += file.covariance[e];
    totals->covariance_count += frames;
    totals->files_analysed += 1;
}

// The power of two that brings the covariance's largest diagonal element per squared count
// (the decomposition's) near 1 when it lies outside [2^-64, 2^64], else 1. Omega does not depend
// on the covariance's scale, but its 4-byte form does: at values near 1e-20 or 1e16 times those
// of microvolts it underflows or overflows. A power of two changes no digit, and within the
// range, where every sound recording lies, nothing is changed.
double covariance_scale(const Microstate_Totals &totals, int ch, int count)
{
    double largest = 0;
    for (int i = 0; i < ch; ++i)
        largest = std::max(largest, totals.covariance[(size_t)i * ch + i]);
    return Get_Power_Of_Two_Scale(largest / ((double)count * count), -64, 64);
}

// Omega of the covariance of all frames, decomposed in 4-byte reals as the core does; 0 (no
// value) when memory runs out or the decomposition fails.
float omega_of(const Microstate_Totals &totals, int ch)
{
    Pca_State pca;
    if (ch < 1 || totals.covariance.size() < (size_t)ch * ch || !Create_Pca(&pca, ch))
        return 0.0f;
    pca.count = (int)std::min<long long>(totals.covariance_count, 2147483647);
    const double scale = covariance_scale(totals, ch, pca.count);
    for (int i = 0; i < ch; ++i)
        for (int l = i; l < ch; ++l)
            pca.cov[(size_t)i * ch + l] = pca.cov[(size_t)l * ch + i] =
                (float)(totals.covariance[(size_t)i * ch + l] * scale);
    return Compute_Omega_Complexity(&pca);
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

Map_Array Read_Eeg_File(const char *name, int channels, int *n_frames)
{
    Map_Array frames;
    Recording_Reader reader;
    if (Open_Recording(&reader, name, channels, RECORDING_FLAGS) == RESULT_OK) {
        try {
            while (Read_Recording_Frame(&reader) > 0) {
                // The frames are counted in an int: more would not fit in memory anyway.
                if (reader.read.frames > INT_MAX)
                    throw std::bad_alloc();
                const float *frame = Recording_Frame(reader, reader.read.frames - 1);
                frames.insert(frames.end(), frame, frame + channels);
            }
        } catch (const std::bad_alloc &) {
            reader.read.status = RESULT_NO_MEMORY;
        }
    }
    Close_Recording(&reader);
    check_file_read(name, channels, reader.read);
    *n_frames = (int)reader.read.frames;
    return frames;
}

double Warn_Common_Reference(const char *map_file_name, const float *maps, int n_maps,
                             int n_channels)
{
    double worst = 0;
    int worst_class = -1;
    for (int k = 0; k < n_maps; ++k) {
        const float *map = maps + (size_t)k * n_channels;
        double sum = 0, squares = 0;
        for (int c = 0; c < n_channels; ++c) {
            sum += map[c];
            squares += (double)map[c] * map[c];
        }
        // A map of no power has no direction, and so no common part to speak of.
        if (n_channels < 1 || !(squares > 0))
            continue;
        const double ratio = std::fabs(sum / n_channels) / std::sqrt(squares / n_channels);
        if (ratio > worst) {
            worst = ratio;
            worst_class = k;
        }
    }
    if (worst > COMMON_PART_LIMIT) {
        std::fflush(stdout);
        std::fprintf(stderr, COMMON_PART_WARNING, worst_class, n_maps, map_file_name, worst);
    }
    return worst;
}

int Check_Sampling_Rate(float sampling_rate)
{
    return std::isfinite(sampling_rate) && sampling_rate >= MIN_SAMPLING_RATE ? 1 : 0;
}

void Run_Statistics_Pass(const Statistics_Setup &setup, Microstate_Totals *totals)
{
    // Every time and rate of the row divides by the sampling rate.
    if (!Check_Sampling_Rate(setup.sampling_rate))
        Exit_With_Error(BAD_SAMPLING_RATE);
    if (setup.n_models < 2 || setup.channels < 1 || !setup.model_maps ||
        setup.model_maps->size() < (size_t)setup.n_models * setup.channels)
        Exit_With_Error(NO_SUCH_SOLUTION);
    const File_Name_Table *names = setup.file_names;
    const int total_files = names ? (int)names->size() : 0;

    // The files are read side by side, a worker's count at a time, and added in list order:
    // the totals are those of one file after the other, and at most that many files' sums are
    // held at once.
    std::fputs("\n", stderr);
    const int workers = Get_Worker_Count();
    std::vector<File_Statistics> files((size_t)workers);
    for (int f0 = 0; f0 < total_files; f0 += workers) {
        const int count = std::min(workers, total_files - f0);
        if (Run_Parallel(count, [&](int i, int) {
                analyse_file(setup, (*names)[(size_t)(f0 + i)].c_str(), &files[(size_t)i]);
            }) != RESULT_OK)
            Exit_No_Memory_For(CLASS_LABEL);
        for (int i = 0; i < count; ++i) {
            const char *name = (*names)[(size_t)(f0 + i)].c_str();
            std::fprintf(stderr, PROGRESS_LINE, name);
            add_file(setup, name, files[(size_t)i], totals);
        }
    }
    std::printf(FILES_ANALYSED, totals->files_analysed);
    std::fflush(stdout);
}

void Compute_Row_Values(const Statistics_Setup &setup, const Microstate_Totals &totals,
                        Microstate_Row *row)
{
    const int n_maps = setup.n_models;
    const float sampling_rate = setup.sampling_rate;
    row->cases = totals.files_analysed;
    row->explained_variance = quotient(totals.fit_sum, totals.gfp_sum);
    row->peaks.assign(n_maps, Row_Value());
    row->coverage.assign(n_maps, Row_Value());
    row->occurrence.assign(n_maps, Row_Value());
    row->duration.assign(n_maps, Row_Value());
    for (int k = 0; k < n_maps; k++) {
        row->peaks[k] = quotient(totals.peak_count[k], totals.total_time);
        row->coverage[k] = quotient(totals.duration_frames[k], totals.frame_total);
        row->occurrence[k] = quotient(totals.occurrences[k], totals.total_time);
        // A map that never occurs has no mean duration.
        if (totals.occurrences[k] > 0)
            row->duration[k] = quotient(static_cast<double>(totals.duration_frames[k]) /
                                            totals.occurrences[k] * 1000.0,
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
    const float omega = omega_of(totals, setup.channels);
    row->omega.value = omega;
    row->omega.present = omega > 0.0f && std::isfinite(omega) ? 1 : 0;
}
