// Map routines of the clustering programs: GFP and unit-GFP scaling, the fit of a frame to a
// map, the best-fitting map, row copies of a Map_Array, label changes and the count of
// different maps.
//
// Owns the polarity flag of the fit routines (off at start): off, a frame and its negative fit
// a map alike; on (ZOBE_M's -p), the sign counts. Every sum is held in a 4-byte real. Nothing
// here fails: a map of GFP 0 fits nothing and is never divided by.
#ifndef ZOBE_PROGRAMS_COMMON_MAPFIT_H
#define ZOBE_PROGRAMS_COMMON_MAPFIT_H

void Set_Fit_Polarity(int polarity);  // 1: the sign of a fit counts
int Get_Fit_Polarity();

// sqrt(sum map[i]^2 / n), the sum in a 4-byte real (Compute_Global_Field_Power).
float Compute_Map_Gfp(const float *map, int n);
// Divides every value by the map's GFP; a map of GFP 0 is left as it is.
void Normalize_Map_Gfp(float *map, int n);

// The map that fits frame x best: largest (x . m)^2, with polarity largest x . m; lowest index
// on a tie (starts from -1e32 and index 0).
int Find_Best_Map(const float *x, const float *maps, int k, int ch);

// (x . m) / GFP(m), absolute unless polarity counts; 0 when GFP(m) is 0.
float Compute_Map_Fit(const float *x, const float *m, int ch);

float Compute_Map_Dot(const float *x, const float *y, int ch);      // sum x_i y_i
int Count_Changes(const int *a, const int *b, int n);               // positions that differ
void Get_Map_Row(const float *array, float *map, int row, int ch);  // copy map row out
void Put_Map_Row(float *array, const float *map, int row, int ch);  // store map as row
// Mean over the channels of (x_i / GFP(x)) (y_i / GFP(y)); 0 when either GFP is 0.
float Compute_Gfp_Correlation(const float *x, const float *y, int ch);

// Frames of nonzero GFP that are pairwise different maps (|r| below 1 - 1e-9, or r with
// polarity), counted up to limit: a clustering into k classes needs k of them.
int Count_Different_Maps(const float *data, int n_frames, int ch, int polarity, int limit);

#endif
