// ZOBE_M's driver: start-up checks, the optimisation over the numbers of maps, the optimal
// number and the writing of the model-map file.
//
// Owns ZOBE_M's texts and fills model_state. Fatal ends go through the exit routines (status
// 1); the start-up ends of this program print on standard output and end without a key wait;
// Escape ends with status 0. The list is replaced only through a temporary file renamed over
// it while it is still the file read (Replace_Model_Map_File), so every end but a complete run
// leaves it as it was, and a list another program wrote meanwhile as that program left it.
#include "programs/model/model_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "core/alloc.h"
#include "core/console.h"
#include "core/exits.h"
#include "core/montage.h"
#include "core/params.h"
#include "core/system.h"
#include "core/text_format.h"
#include "core/textfile.h"
#include "graphics/topomap.h"
#include "programs/common/mapfit.h"
#include "programs/common/parallel.h"
#include "programs/common/random.h"
#include "programs/model/clustering.h"
#include "programs/model/eeg_load.h"
#include "programs/model/progress.h"
#include "programs/model/run_pool.h"

const List_Texts MODEL_LIST_TEXTS = {
    "Cannot find %s in %s",
    "Cannot read //GENERAL in %s",
    "Cannot allocate Filenames of %s",
};

namespace {

const char TITLE[] = "ZOBE_M -- Microstate model constructor modul --- V1.1";
const char NO_LOCFILE[] = "\nERROR: LOCFILE not defined";
const char LOCFILE_ECHO[] = "\tLocfile is       : %s\n";
const char NOTICE_MONTAGE_BAD[] = "\n\a\tERROR: Montage file bad.";
const char NOTICE_MONTAGE_UNREADABLE[] = "\n\a\tERROR: Cannot read montage.";
const char NOTICE_NO_MEMORY[] = "\n\a\tERROR: Out of memory.";
const char LIST_PROMPT[] = "Enter  input file: ";
const char TOO_MANY_PARAMETERS[] =
    "More than three parameters: zobe_m takes an input list and the options -a and -p, as in: "
    "zobe_m s01.lst -a -p (one run per list)";
const char NO_TOTAL_FILES[] = "TOTAL_FILES not specified in file %s";
const char NO_FRAMES[] = "No frames selected from the files of %s";
const char TOO_FEW_MAPS[] = "Fewer than TOTAL_MAPS different maps in the frames of %s";
const char INVALID_ARGUMENT[] = "Invalid argument";
const char UNKNOWN_OPTION_START[] = "\"";
const char UNKNOWN_OPTION_END[] =
    "\" is no option: the options are -a (every frame) and -p (polarity counts)";
const char CHANGED_CAUSE[] = "%s was written or removed by another program after ZOBE_M read it";
const char NOT_WRITTEN[] =
    "No model-map file is written: the list is kept as the other program left it";

const char RUN_LABEL[] = "Map space";  // what a clustering run allocates

// What the workers together may hold, unless the frames' own memory is more than half of it.
const double RUN_MEMORY_BUDGET = 512.0 * 1024 * 1024;

[[noreturn]] void end_with_notice(const char *notice)
{
    std::fputs(notice, stdout);
    Exit_Without_Wait(1);
}

// ---- start-up ----------------------------------------------------------------------------

void read_montage()
{
    const char *locfile = std::getenv("LOCFILE");
    if (!locfile)
        end_with_notice(NO_LOCFILE);
    model_state.montage_path = locfile;
    std::printf(LOCFILE_ECHO, locfile);
    std::string fault;
    switch (Read_Montage(locfile, &model_state.montage, &fault)) {
    case RESULT_OK: return;
    case RESULT_BAD_CONTENT:
        Print_Montage_Fault(locfile, fault);
        end_with_notice(NOTICE_MONTAGE_BAD);
    case RESULT_NO_MEMORY: end_with_notice(NOTICE_NO_MEMORY);
    default: end_with_notice(NOTICE_MONTAGE_UNREADABLE);
    }
}

void read_list(int argc, char **argv)
{
    Model_State &m = model_state;
    if (Get_Text_Arg(&m.list_name, LIST_PROMPT, argv, argc, 1) < 0)
        Exit_Without_Wait(0);
    const char *list = m.list_name.c_str();
    // Taken before the first read: a list that another program rewrites or removes during the
    // computation (ZOBE_I remaking it) is not replaced by what this run read.
    if (Get_File_Identity(list, &m.list_identity) != RESULT_OK)
        m.list_identity = File_Identity();
    Read_General(list, &m.info, MODEL_LIST_TEXTS);
    if (m.info.total_files < 1)
        Exit_With_Message(NO_TOTAL_FILES, list);
    // The per-solution tables hold MAX_MAPS solutions; refuse other sizes before any work.
    Exit_Unless_Total_Maps_In_Range(m.info.total_maps, list);
    Read_File_Names(list, m.info.total_files, &m.names, MODEL_LIST_TEXTS);
    m.total_maps = m.info.total_maps;
    // The model-map file replaces the list: a list this user may not write is refused now,
    // not after the computation.
    Exit_Unless_Replaceable(list);
}

void allocate_arrays()
{
    Model_State &m = model_state;
    const size_t ch = (size_t)m.montage.channels;
    Allocate_Or_Exit(&m.frames, ch, "DATA ARRAY");
    Allocate_Or_Exit(&m.store, (size_t)Store_Map_Count(m.total_maps) * ch, "MODEL MAPS");
    std::printf("\n");
}

// Refuses frame sets the clustering cannot split into TOTAL_MAPS classes.
void check_frames()
{
    Model_State &m = model_state;
    const char *list = m.list_name.c_str();
    if (m.n_frames < 1)
        Exit_With_Message(NO_FRAMES, list);
    if (Count_Different_Maps(m.frames.data(), m.n_frames, m.montage.channels, m.polarity_mode,
                             m.total_maps) < m.total_maps)
        Exit_With_Message(TOO_FEW_MAPS, list);
}

void compute_mean_gfp()
{
    Model_State &m = model_state;
    m.mean_gfp = Compute_Mean_Gfp(m.frames.data(), m.n_frames, m.montage.channels);
}

// ---- optimisation ------------------------------------------------------------------------

// The display the run handling talks to: the one place that reads the display switch.
const Progress_Display &display()
{
    return Get_Progress_Display(model_state.graphics_on);
}

// Once per run: Enter switches the display, Escape ends the program, other keys are dropped.
// Polled only while keys can come, so a closed input never reads as a key.
void poll_keyboard(int k)
{
    const int key = Poll_User_Key();
    if (key == KEY_ENTER) {
        model_state.graphics_on = !model_state.graphics_on;
        display().take_over(k);
    } else if (key == KEY_ESCAPE) {
        display().close();
        Exit_Without_Wait(0);
    }
}

// Keeps an assignment's mark for the display (called on the run's thread).
void record_mark(void *context, int, float ev, int changes, int)
{
    static_cast<Run_Outcome *>(context)->marks.push_back({ev, changes});
}

// Takes one run in run order, as if it had been made now: its drawings (display on), the key
// poll, the search's verdict, the stored maps and the progress line.
void take_run(int k, int offset, const Run_Outcome &run, Solution_Search *search)
{
    Model_State &m = model_state;
    const int ch = m.montage.channels;
    if (run.failed)
        Exit_No_Memory_For(RUN_LABEL);
    const Progress_Display &shown = display();
    shown.runs_bar(search->without_gain);
    if (run.done) {
        for (const Iteration_Mark &mark : run.marks)
            shown.iteration_marks(k, mark.ev, mark.changes, m.n_frames);
        shown.clear_ev_plot();
        if (m.best_ev[k - 2] < run.ev)
            m.best_ev[k - 2] = run.ev;
        shown.best_ev_curve(k);
    }
    shown.run_drawn();
    poll_keyboard(k);
    const Progress_Display &now = display();  // Enter may have handed over to the other one
    if (Record_Run_Fit(search, run.fit)) {
        std::copy(run.maps.begin(), run.maps.begin() + (size_t)k * ch,
                  m.store.begin() + (size_t)offset * ch);
        m.stored[k - 2] = 1;
        now.solution_row(k);
        m.cv_index[k - 2] = Compute_Cv_Index(m.mean_gfp, search->best, ch, k);
    }
    now.cv_curve(k);
    now.run_progress(k, search->without_gain);
}

void optimise()
{
    Model_State &m = model_state;
    m.montage.colour_end = PALETTE_COLOURS;
    m.montage.colour_base = MAP_COLOUR_BASE;
    display().start(m.total_maps);
    for (int i = 0; i < m.total_maps; ++i)
        m.map_counts[i] = (float)(i + 2);
    Start_Run_Pool(2, m.total_maps, Run_Current_Clustering, (int)m.workers.size());
    for (int k = 2; k <= m.total_maps; ++k)
        Optimise_Solution(k, Run_Current_Clustering);
    Stop_Run_Pool();
    m.opt_maps = Choose_Optimal_Maps(m.cv_index, m.total_maps);
}

}  // namespace

// ---- interface ---------------------------------------------------------------------------

double Count_Worker_Bytes(int n_frames, int channels, int max_maps)
{
    // The work area, the two label arrays, and what the run being made leaves (Run_Outcome):
    // its maps and the marks of its assignments, as many as one start makes at most in a
    // vector that doubles.
    return Count_Clustering_Work_Bytes(n_frames, channels, max_maps) +
           2.0 * sizeof(int) * std::max(n_frames, 0) +
           (double)sizeof(float) * max_maps * std::max(channels, 0) +
           2.0 * ITERATION_LIMIT * sizeof(Iteration_Mark) + sizeof(Run_Worker);
}

int Count_Run_Workers(int usable, int n_frames, int channels, int max_maps)
{
    int count = usable;
    if (count > n_frames)
        count = n_frames > 0 ? n_frames : 1;
    // With many cores and very many frames or channels, fewer workers keep the memory within
    // the budget.
    const double worker_bytes = Count_Worker_Bytes(n_frames, channels, max_maps);
    const double budget = std::max(RUN_MEMORY_BUDGET, 2.0 * sizeof(float) * channels * n_frames);
    return std::max(1, std::min(count, (int)(budget / worker_bytes)));
}

void Prepare_Run_Workers()
{
    Model_State &m = model_state;
    Prepare_Clustering_Frames(&m.clustering_frames, m.frames.data(), m.n_frames,
                              m.montage.channels);
    const int count =
        Count_Run_Workers(Get_Worker_Count(), m.n_frames, m.montage.channels, m.total_maps);
    m.workers.clear();
    m.workers.resize((size_t)count);
    for (Run_Worker &w : m.workers) {
        w.work = Create_Clustering_Work(m.clustering_frames, m.total_maps);
        Allocate_Or_Exit(&w.labels, (size_t)m.n_frames, "LABEL ARRAY");
        Allocate_Or_Exit(&w.old_labels, (size_t)m.n_frames, "LABEL ARRAY");
    }
}

void Run_Current_Clustering(int k, int run, int worker, Run_Outcome *out)
{
    const Model_State &m = model_state;
    Run_Worker &w = model_state.workers[(size_t)worker];  // this thread's alone
    Random_Stream stream;
    Start_Random_Stream(&stream, m.run_seed, k, run);
    Clustering_Setup setup;
    setup.polarity = m.polarity_mode;
    setup.mean_gfp = m.mean_gfp;
    setup.random = &stream;
    setup.report_iteration = record_mark;
    setup.report_context = out;
    setup.stop = Run_Stop_Flag(k);
    out->marks.clear();
    out->maps.assign((size_t)k * m.montage.channels, 0.0f);
    Clustering_Result result =
        Run_Clustering(setup, m.clustering_frames, w.work.get(), out->maps.data(), k,
                       w.labels.data(), w.old_labels.data());
    out->done = result.done;
    out->fit = result.done ? result.fit : 0;
    out->ev = result.ev;
}

int Optimise_Solution(int k, Run_Function run)
{
    Model_State &m = model_state;
    const int ch = m.montage.channels;
    const int offset = Solution_Offset(k);
    const int workers = m.workers.empty() ? 1 : (int)m.workers.size();
    const bool own_pool = !Run_Pool_Covers(k);
    if (own_pool)
        Start_Run_Pool(k, k, run, workers);
    // The last number of maps of a pool has no later runs to keep the workers busy: let them
    // make a few runs ahead that may turn out not to be due.
    const int ahead = Run_Pool_Covers(k + 1) ? 0 : workers - 1;
    Solution_Search search;
    Start_Solution_Search(&search);
    m.best_ev[k - 2] = -100;
    // A k whose runs never improve keeps zero maps and the index of a fit of 0.
    m.cv_index[k - 2] = Compute_Cv_Index(m.mean_gfp, 0, ch, k);
    int taken = 0;
    while (Search_Wants_Run(search)) {
        // At least RERUN_LIMIT - H more runs are due, whatever they bring.
        Allow_Runs(k, taken + RERUN_LIMIT - search.without_gain + ahead);
        Run_Outcome outcome;
        Take_Pool_Run(k, taken, &outcome);
        take_run(k, offset, outcome, &search);
        ++taken;
    }
    Finish_Runs(k);
    if (own_pool)
        Stop_Run_Pool();
    display().runs_bar_full();
    return taken;
}

void Start_Solution_Search(Solution_Search *search)
{
    search->best = 0;
    search->without_gain = 0;
}

int Search_Wants_Run(const Solution_Search &search)
{
    return search.without_gain <= RERUN_LIMIT - 1;
}

int Record_Run_Fit(Solution_Search *search, float fit)
{
    if (fit > search->best) {
        search->best = fit;
        search->without_gain = 0;
        return 1;
    }
    ++search->without_gain;
    return 0;
}

float Compute_Mean_Gfp(const float *frames, int n_frames, int ch)
{
    // In double: a 4-byte sum stalls on a long recording with every frame kept.
    double sum = 0;
    for (int t = 0; t < n_frames; ++t) {
        const float *frame = frames + (size_t)t * ch;
        sum += Compute_Map_Fit(frame, frame, ch, 0);
    }
    return (float)(sum / ((double)ch * n_frames));
}

float Compute_Cv_Index(float mean_gfp, float best_fit, int ch, int k)
{
    int span = (ch - 2) * (ch - 2);
    int room = (ch - k - 1) * (ch - k - 1);
    if (span == 0 || room == 0)
        return INFINITY;  // the index is undefined there; +inf ends the optimal-number rule
    float r = (mean_gfp - best_fit) / (float)room;
    float d = mean_gfp / (float)span;
    return r / d * 200;
}

int Choose_Optimal_Maps(const float *cv_index, int total_maps)
{
    int opt = 2;
    for (int k = 3; k <= total_maps; ++k) {
        if (!(cv_index[k - 2] < cv_index[k - 3]))
            break;
        opt = k;
    }
    return opt;
}

void Read_Model_Options(int argc, char **argv, int *all_frames, int *polarity)
{
    for (int i = 2; i <= 3 && i < argc; ++i) {
        const char *word = argv[i];
        // A word without '-' is no option and is passed over (a script's empty option
        // variable), unless it names a file: a second list would not be done, and the run on
        // the first alone would pass for the whole job.
        if (word[0] != '-' && !File_Exists(word))
            continue;
        if (word[0] == '-' && word[1] == 'a')
            *all_frames = 1;
        else if (word[0] == '-' && word[1] == 'p')
            *polarity = 1;
        else {
            const std::string cause = std::string(UNKNOWN_OPTION_START) + word + UNKNOWN_OPTION_END;
            Print_Cause_Line(cause.c_str());
            Exit_With_Error(INVALID_ARGUMENT);
        }
    }
}

void Write_Model_Map_File()
{
    const char *list = model_state.list_name.c_str();
    const Model_State &m = model_state;
    General_Info keys;
    keys.total_frames = m.n_frames;
    keys.total_maps = m.total_maps;
    keys.total_files = m.info.total_files;
    keys.reruns = RERUN_LIMIT;
    keys.opt_maps = m.opt_maps;
    const int result =
        Replace_Model_Map_File(list, keys, m.names, m.store.data(), m.montage.channels,
                               VALUES_ONE_MAP_A_LINE, &m.list_identity);
    if (result == MODELMAP_TARGET_CHANGED) {
        Print_Cause_Line(Format_Text(CHANGED_CAUSE, list).c_str());
        Exit_With_Error(NOT_WRITTEN);
    }
    Exit_Unless_Replaced(result, list);
}

int Run_Model_Program(int argc, char **argv, const unsigned *seed)
{
    model_state = Model_State();
    Model_State &m = model_state;
    m.graphics_on = Is_Graphics_Enabled();
    Print_Banner(TITLE);
    Refuse_Extra_Parameters(argc, 3, TOO_MANY_PARAMETERS);
    read_montage();
    read_list(argc, argv);
    Read_Model_Options(argc, argv, &m.all_frames_mode, &m.polarity_mode);
    allocate_arrays();
    m.n_frames = Load_Eeg_Frames(m.names, m.info.total_files, m.montage.channels, m.all_frames_mode,
                                 &m.frames);
    check_frames();
    Prepare_Run_Workers();
    compute_mean_gfp();
    if (seed)
        Set_Random_Seed(*seed);
    else
        Seed_Random();
    m.run_seed = (unsigned)Random_Int();
    optimise();
    Write_Model_Map_File();
    // The result is on disk before the end screen waits, so a run ended there keeps it.
    display().finish();
    return 0;
}
