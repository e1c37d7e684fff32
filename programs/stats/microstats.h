// Microstate fitting and the statistics pass of ZOBE_S.
//
// Fit_Model_Maps assigns one frame to its best-fitting model map, polarity ignored.
// Run_Statistics_Pass reads every EEG file its setup names, fits the setup's model maps to
// every GFP peak, segments the peak sequence and adds everything to the caller's
// Microstate_Totals. Compute_Row_Values turns the totals into the values of the result row.
// A computing module: it reads no program state and draws nothing; the caller passes a setup
// record and the totals, which own their arrays. A file that cannot be read or holds a value
// that is no finite number, no memory and an invalid sampling rate end the program (status 1).
#ifndef ZOBE_PROGRAMS_STATS_MICROSTATS_H
#define ZOBE_PROGRAMS_STATS_MICROSTATS_H

#include <vector>

#include "core/mapfile.h"
#include "programs/common/listfile.h"

// What the pass and the row read: the solution fitted, the montage's channel count, the
// sampling rate and the EEG files. Both arrays are the caller's and must outlive the pass.
struct Statistics_Setup {
    const Map_Array *model_maps = nullptr;        // n_models maps of `channels` values, unit GFP
    int n_models = 0;                             // the solution fitted: at least 2 maps
    int channels = 0;                             // of the montage
    float sampling_rate = 0;                      // frames per second
    const File_Name_Table *file_names = nullptr;  // the EEG files, in list order
};

// The accumulators of one run; each array is the record's own. The caller sizes the three
// per-map arrays (n_models entries each) and the covariance (channels x channels) and clears
// everything before the pass. The frame and peak sums are doubles: in 4-byte reals half frames
// are lost above 2^23 frames, and the covariance of ten million frames is off by a per cent.
// total_time stays the 4-byte sum over the files that the row's rates divide by.
struct Microstate_Totals {
    std::vector<int> peak_count;          // GFP peaks assigned to each model map
    std::vector<int> occurrences;         // segments of each model map
    std::vector<double> duration_frames;  // frames covered by each map's segments (halves too)
    float total_time = 0;                 // sum over files of frames / sampling rate, in seconds
    long long frame_total = 0;            // sum of the frames of all files
    double fit_sum = 0;                   // sum over all peaks of the fit
    double gfp_sum = 0;                   // sum over all peaks of the GFP
    int files_analysed = 0;
    std::vector<double> covariance;  // sum of x x^T over every frame of every file (upper
                                     // triangle, row-major)
    long long covariance_count = 0;  // the frames in it
};

// Index of the map (0 .. n_maps - 1) with the largest absolute correlation with the frame; the
// lowest index wins a tie, and a correlation that is not a number (a frame or map of norm 0)
// counts as 0, so the result is always a valid index (0 when nothing correlates). gfp gets the
// frame's GFP, fit the absolute mean product of frame and chosen map; either may be null.
// n_maps must be at least 1.
int Fit_Model_Maps(const float *frame, const float *maps, int n_maps, int n_channels, float *gfp,
                   float *fit);

// The fit takes the frames average-referenced and the model maps as they are: maps made from
// recordings of another reference keep a common part, which biases every fit. When the mean over
// the channels of a map exceeds a tenth of its root mean square, one warning line on standard
// error names the file, the class (from 0, as the row's columns count) of the largest such ratio
// and the ratio; the fit stays as it is. Returns that largest ratio (0 when no map has one).
extern const double COMMON_PART_LIMIT;  // 0.1
double Warn_Common_Reference(const char *map_file_name, const float *maps, int n_maps,
                             int n_channels);

// 1 when the rate is a finite number of at least 1e-15 frames per second, else 0: a smaller
// one could make a time of the row overflow (an "inf" cell, or a rate of 0 for one).
// Every other rate is invalid.
int Check_Sampling_Rate(float sampling_rate);

// ZOBE_S's reading of one EEG file (the viewer): every frame of `channels` values with its
// channel mean removed; *n_frames gets their number.
// The file is read by the rule of recordings (programs/common/recording): text lines before the
// values (channel names), lines of words and short notes between frames are skipped. Every
// failure ends the program, naming the file: it cannot be opened or read, its first line is a
// section marker alone (a list, not a recording), a word whose skip would lose values after it
// on its line or a value that is no finite number (with its line, counted from 1, and its frame
// and value, counted from 0), values too
// large or too small for 4-byte reals, or values that are no whole number of frames of the
// montage's channels (with both counts and LOCFILE).
Map_Array Read_Eeg_File(const char *name, int channels, int *n_frames);

// The statistics pass over all files of the setup with its model maps; adds to totals. Progress
// lines go to standard error, the closing count of analysed files to standard output. Each file
// is read and checked as Read_Eeg_File does, and a file that is no case ends the program naming
// it: fewer than 3 frames (an empty file, or text lines only), or no GFP peak at all (all zeros,
// a GFP without a strict maximum), as a case with nothing in it would be counted in the row.
// An invalid sampling rate, or a setup without the n_models maps, ends the program before
// anything is read.
void Run_Statistics_Pass(const Statistics_Setup &setup, Microstate_Totals *totals);

// One derived value of the result row; present is 0 when the value has no meaning (its
// denominator is 0, or a mean duration of a map that never occurs) and the row shows
// ABSENT_VALUE_TEXT in its place.
struct Row_Value {
    double value = 0;
    int present = 0;
};

extern const char ABSENT_VALUE_TEXT[];  // "---"

// The derived values of the row, per model map k = 0 .. n_models - 1 where indexed.
struct Microstate_Row {
    int cases = 0;                      // files analysed
    Row_Value explained_variance;       // %Var: fit_sum / gfp_sum
    std::vector<Row_Value> peaks;       // P:k: peaks per second
    Row_Value peaks_total;              // P total
    std::vector<Row_Value> coverage;    // C:k: fraction of all frames
    std::vector<Row_Value> occurrence;  // O:k: segments per second
    Row_Value occurrence_total;         // O total
    std::vector<Row_Value> duration;    // L:k: mean segment duration in milliseconds
    Row_Value duration_total;           // L total: mean of the present L:k
    Row_Value omega;                    // Omega complexity of all frames; absent when the
                                        // decomposition failed
};

// Computes the row from the totals after the pass with the setup's n_models, rate and channel
// count; each quotient at full precision, the totals summed in a 4-byte real over the present
// values. Omega decomposes the covariance in a Pca_State of its own.
void Compute_Row_Values(const Statistics_Setup &setup, const Microstate_Totals &totals,
                        Microstate_Row *row);

#endif
