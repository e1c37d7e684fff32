// Map routines of the clustering programs: GFP and unit-GFP scaling, the fit of a frame to a
// map, row copies of a Map_Array and the count of different maps.
//
// Owns nothing. The polarity of a fit is the caller's (ZOBE_M's -p, which its clustering setup
// carries): 0, a frame and its negative fit a map alike; 1, the sign counts. Every sum is held
// in a 4-byte real. Nothing here fails: a map of GFP 0 fits nothing and is never divided by.
#ifndef ZOBE_PROGRAMS_COMMON_MAPFIT_H
#define ZOBE_PROGRAMS_COMMON_MAPFIT_H

// sqrt(sum map[i]^2 / n), the sum in a 4-byte real (Compute_Global_Field_Power).
float Compute_Map_Gfp(const float *map, int n);
// Divides every value by the map's GFP; a map of GFP 0 is left as it is.
void Normalize_Map_Gfp(float *map, int n);

// (x . m) / GFP(m), absolute unless polarity is 1; 0 when GFP(m) is 0.
float Compute_Map_Fit(const float *x, const float *m, int ch, int polarity);

float Compute_Map_Dot(const float *x, const float *y, int ch);      // sum x_i y_i
void Get_Map_Row(const float *array, float *map, int row, int ch);  // copy map row out
void Put_Map_Row(float *array, const float *map, int row, int ch);  // store map as row
// Mean over the channels of (x_i / GFP(x)) (y_i / GFP(y)); 0 when either GFP is 0.
float Compute_Gfp_Correlation(const float *x, const float *y, int ch);

// Frames of nonzero GFP that are pairwise different maps (|r| below 1 - 1e-9, or r with
// polarity), counted up to limit: a clustering into k classes needs k of them.
int Count_Different_Maps(const float *data, int n_frames, int ch, int polarity, int limit);

#endif
