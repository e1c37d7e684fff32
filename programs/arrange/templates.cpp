// ZOBE_A's template computation.
//
// Owns only the matching buffers of each worker, for one call; works on the caller's maps,
// templates, Pca_State and buffer. The files are matched side by side on every core (the
// threads of programs/common/parallel, kept for the run); their errors are summed in 4-byte
// reals in file order, so the result does not depend on the number of threads.
#include "programs/arrange/templates.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <exception>
#include <vector>

#include "core/exits.h"
#include "programs/arrange/matching.h"
#include "programs/common/parallel.h"
#include "programs/common/random.h"

namespace {

const char MATCHING_LABEL[] = "Temporary map array";
const int PARALLEL_MAPS = 5;  // solutions matched on several cores from this size on
// A template's power iteration: it starts from the template itself, so it settles within a few
// dozen steps where the first component stands out; it must settle far more tightly than the
// clustering's (a squared step of 1e-12, about 1e-6 rad), so that a class whose first two
// components are close still gets its first one to within a fraction of a degree. Where it
// does not within its steps, the full decomposition takes over.
const int TEMPLATE_POWER_STEPS = 1000;
const double TEMPLATE_SETTLED = 1e-12;

// Any map of any file (the same map may seed two templates).
void seed_templates(const float *all_file_maps, float *templates, int n_files, int channels, int n)
{
    for (int k = 0; k < n; ++k) {
        const float *source = all_file_maps + (size_t)Get_Random_Index(n * n_files) * channels;
        std::copy(source, source + channels, templates + (size_t)k * channels);
    }
}

// Brings every file's maps into the templates' order, the files side by side; returns the
// files whose order changed and the squared error summed in file order in *total_error (as one
// file after the other would give it). errors holds n_files reals; matching holds at least one
// record, each for n maps. A worker takes file after file as it is free (a thread the machine
// keeps waiting holds up no other's files) and matches them in its own record: no record is
// shared, and none is missing where the process was given more cores after they were made.
int arrange_files(const float *templates, float *all_file_maps, int n_files, int channels, int n,
                  std::vector<Arrange_Buffers> *matching, float *errors, float *total_error)
{
    std::atomic<int> changed(0);
    auto arrange = [&](int f, int worker) {
        changed += Arrange_Maps(&(*matching)[(size_t)worker], templates,
                                all_file_maps + (size_t)f * n * channels, n, channels, &errors[f]);
    };
    // A few maps are matched in microseconds, a file of 8 in about ten: a worker is woken only
    // for as many files as take longer than its waking, which on a busy machine can take
    // longer than matching a few files itself.
    const int parts = n >= PARALLEL_MAPS ? n_files / TEMPLATE_FILES_PER_WORKER : 1;
    const int workers = std::max(1, std::min((int)matching->size(), parts));
    if (Run_Parallel(n_files, workers, arrange) != RESULT_OK)
        Exit_No_Memory_For(MATCHING_LABEL);
    *total_error = 0.0f;
    for (int f = 0; f < n_files; ++f)
        *total_error += errors[f];
    return changed;
}

// One record of matching buffers for each worker that may match files.
void allocate_matching(std::vector<Arrange_Buffers> *matching, int channels, int n)
{
    try {
        matching->resize((size_t)Get_Worker_Count());
    } catch (const std::exception &) {
        Exit_No_Memory_For(MATCHING_LABEL);
    }
    for (Arrange_Buffers &buffers : *matching)
        Alloc_Arrange_Buffers(&buffers, n, channels);
}

// Template k becomes the first component of the maps at position k of every file. A failed
// decomposition leaves the template as it was: its eigenvectors are not a component.
void update_templates(const Template_Setup &setup, const float *all_file_maps, float *templates,
                      int n_files, int channels, int n)
{
    Pca_State *pca = setup.pca;
    for (int k = 0; k < n; ++k) {
        Clear_Pca(pca);
        for (int f = 0; f < n_files; ++f)
            Add_Pca_Map(pca, all_file_maps + ((size_t)f * n + k) * channels);
        float *map = templates + (size_t)k * channels;
        if (setup.decompose(pca, map) != RESULT_OK)
            continue;
        std::copy(pca->eigvec.begin(), pca->eigvec.begin() + channels, map);
        Normalize_Map_Length(map, channels);
    }
}

}  // namespace

int Compute_Template_Component(Pca_State *pca, const float *start)
{
    const int n = pca->n;
    if (pca->count == 0 || n < 1)
        return TEMPLATE_NO_COMPONENT;
    // The power iteration on the class's sum itself: dividing by the count scales every step
    // alike, and the steps are normalised.
    std::vector<double> w((size_t)n), v((size_t)n);
    double start_sq = 0;
    for (int i = 0; i < n; ++i)
        start_sq += (double)start[i] * start[i];
    for (int i = 0; i < n; ++i)
        w[(size_t)i] = start_sq > 0 ? start[i] / std::sqrt(start_sq) : (i == 0 ? 1.0 : 0.0);
    const float *a = pca->cov.data();
    for (int it = 0; it < TEMPLATE_POWER_STEPS; ++it) {
        double norm_sq = 0;
        for (int i = 0; i < n; ++i) {
            const float *row = a + (size_t)i * n;
            double sum = 0;
            for (int j = 0; j < n; ++j)
                sum += (double)row[j] * w[(size_t)j];
            v[(size_t)i] = sum;
            norm_sq += sum * sum;
        }
        if (!(norm_sq > 0) || !std::isfinite(norm_sq))
            break;
        const double norm = std::sqrt(norm_sq);
        double step = 0;
        for (int i = 0; i < n; ++i) {
            v[(size_t)i] /= norm;
            step += (v[(size_t)i] - w[(size_t)i]) * (v[(size_t)i] - w[(size_t)i]);
        }
        w.swap(v);
        if (step < TEMPLATE_SETTLED) {
            std::fill(pca->eigvec.begin(), pca->eigvec.end(), 0.0f);
            for (int i = 0; i < n; ++i)
                pca->eigvec[(size_t)i] = (float)w[(size_t)i];
            return RESULT_OK;
        }
    }
    if (!Compute_Pca(pca))
        return TEMPLATE_NO_COMPONENT;
    return RESULT_OK;
}

void Normalize_Map_Length(float *map, int channels)
{
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c)
        sum += map[c] * map[c];
    const float length = std::sqrt(sum);
    // An all-zero map has no direction to keep; dividing would make it NaN.
    if (!(length > 0.0f) || !std::isfinite(length))
        return;
    for (int c = 0; c < channels; ++c)
        map[c] /= length;
}

Template_Result Compute_Template_Maps(const Template_Setup &setup, float *all_file_maps,
                                      float *best_templates, int n_files, int channels, int n)
{
    const Template_Report &report = setup.report;
    float *templates = setup.trial_templates;
    const size_t template_values = (size_t)n * channels;
    Template_Result result;
    std::vector<float> errors((size_t)n_files);
    std::vector<Arrange_Buffers> matching;
    allocate_matching(&matching, channels, n);
    int failed_starts = 0;
    if (report.clear_bar)
        report.clear_bar();
    while (failed_starts < TEMPLATE_FAILED_STARTS) {
        seed_templates(all_file_maps, templates, n_files, channels, n);
        ++result.starts;
        float total_error = 0.0f;
        for (int iteration = 1;; ++iteration) {
            const int changed = arrange_files(templates, all_file_maps, n_files, channels, n,
                                              &matching, errors.data(), &total_error);
            update_templates(setup, all_file_maps, templates, n_files, channels, n);
            ++result.iterations;
            if (report.show_progress)
                report.show_progress(failed_starts);
            if (changed == 0)
                break;
            if (iteration >= setup.iteration_limit) {
                ++result.capped_starts;
                break;
            }
        }
        // An equal error is a failed start.
        if (total_error < result.error) {
            failed_starts = 0;
            result.error = total_error;
            std::copy(templates, templates + template_values, best_templates);
            if (report.clear_bar)
                report.clear_bar();
            if (report.show_best)
                report.show_best(best_templates, n);
        } else {
            ++failed_starts;
        }
    }
    return result;
}
