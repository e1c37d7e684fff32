// ZOBE_A's template computation: n template maps common to the solutions of size n of many
// model-map files.
//
// From n maps drawn at random from all files, a start alternates between bringing every
// file's maps into the order and polarity of the templates (Arrange_Maps) and replacing each
// template by the first principal component of the maps the files put at its position, until
// no file changes its order. Starts are repeated; the templates of the lowest total squared
// error are kept, and 20 starts in a row without a strictly lower error end the computation.
// A computing module: it reads no program state and draws nothing; the caller passes a setup
// record with its Pca_State, a buffer and report hooks. Nothing here fails: a start that
// reaches the iteration cap ends with its last error, a map of length 0 is left as it is, and
// a decomposition that fails keeps the template it would have replaced.
#ifndef ZOBE_PROGRAMS_ARRANGE_TEMPLATES_H
#define ZOBE_PROGRAMS_ARRANGE_TEMPLATES_H

#include "core/pca.h"
#include "core/result.h"

// Starts in a row without a strictly lower error that end the computation.
enum { TEMPLATE_FAILED_STARTS = 20 };
// Iterations of one start; a start that reaches it ends with its last error (a guard against
// orders that cycle; real starts settle within a few dozen).
enum { TEMPLATE_ITERATION_LIMIT = 200 };
// Files matched side by side take a worker for every this many of them (fewer files are
// matched by the calling thread alone).
enum { TEMPLATE_FILES_PER_WORKER = 16 };
// The best error before the first start: any real error is below it.
constexpr float TEMPLATE_START_ERROR = 1.0e18f;

// The first component of the maps added into row 0 of eigvec: by power iteration from start
// (the template the component replaces, so the sign carries over), and by the full
// decomposition where the iteration does not settle: the template of a class at a fraction of
// the cost of decomposing its whole covariance. RESULT_OK, or TEMPLATE_NO_COMPONENT.
enum {
    TEMPLATE_NO_COMPONENT = RESULT_OWN_CAUSES  // no map was added, or the decomposition failed
};
int Compute_Template_Component(Pca_State *pca, const float *start);

// Hooks of the arrangement screen; each may be nullptr.
struct Template_Report {
    void (*clear_bar)() = nullptr;  // before the first start and after each better start
    void (*show_progress)(int failed_starts) = nullptr;          // after each iteration
    void (*show_best)(const float *templates, int n) = nullptr;  // a start with a lower error
};

struct Template_Setup {
    Pca_State *pca = nullptr;          // dimension = the channel count
    float *trial_templates = nullptr;  // room for n maps: the templates of the current start
    int iteration_limit = TEMPLATE_ITERATION_LIMIT;  // iterations of one start at most
    // Puts the first component of the maps added into row 0 of eigvec, given the template it
    // replaces: RESULT_OK, or a negative cause (row 0 is then not used).
    int (*decompose)(Pca_State *pca, const float *start) = Compute_Template_Component;
    Template_Report report;
};

// What a computation did (for the benchmark).
struct Template_Result {
    float error = TEMPLATE_START_ERROR;  // total squared error of the best start
    int starts = 0;
    long long iterations = 0;
    int capped_starts = 0;  // starts ended by TEMPLATE_ITERATION_LIMIT
};

// Computes the n templates of all_file_maps (n_files x n maps of `channels` values, the maps of
// file f at f * n ... f * n + n - 1, each scaled to unit length) into best_templates (n maps).
// The files' maps are reordered and sign-turned in place and stay in the arrangement of the
// last start. Gives every worker its own matching buffers for the call (no memory ends the
// program). Needs the random generator seeded; n_files >= 1, n >= 1.
Template_Result Compute_Template_Maps(const Template_Setup &setup, float *all_file_maps,
                                      float *best_templates, int n_files, int channels, int n);

// Divides every value by the map's length (the square root of the sum of squares, summed in a
// 4-byte real). A map of length 0 (or of no finite length) is left as it is.
void Normalize_Map_Length(float *map, int channels);

#endif
