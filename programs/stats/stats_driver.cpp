// ZOBE_S's driver: the run in the order the program works, one function per step.
//
// Owns ZOBE_S's texts of the run and fills stats_state. Fatal ends go through the exit
// routines (status 1); Escape at a prompt ends with status 0. Nothing touches the result table
// before every parameter is taken and checked and every file is read, and a row that cannot be
// written completely is taken back, so a failed run never damages the table.
#include "programs/stats/stats_driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/exits.h"
#include "core/montage.h"
#include "core/params.h"
#include "core/text_format.h"
#include "core/textfile.h"
#include "graphics/palette.h"
#include "programs/stats/microstats.h"
#include "programs/stats/modelmaps.h"
#include "programs/stats/result_table.h"
#include "programs/stats/stats_state.h"
#include "programs/stats/viewer.h"

namespace {

const char TITLE[] = "ZOBE_S --- Microstates statistics ---";
const char MAP_FILE_PROMPT[] = "Enter  input file  : ";
const char N_MODELS_PROMPT[] = "Enter n-models     : ";
const char TABLE_PROMPT[] = "Enter output file  : ";
const char RATE_PROMPT[] = "Enter sampling rate: ";
const char RATE_RULE[] = "is no sampling rate: it must be above 0, at least 0.000000000000001";
const char LOCFILE_ECHO[] = "\tLocfile is         : %s\n";
const char FREQUENCY_LABEL[] = "Frequency table";
const char DURATION_LABEL[] = "Duration  table";
const char RESIDUAL_LABEL[] = "EEG Data";
const char PCA_LABEL[] = "PCA ARRAYS";
const char SPLIT_CELL[] = "A tab or line end in \"%s\" would split the row of the result table";
const char N_MODELS_RANGE[] = "n-models %i is outside 2 ... %i, the solutions in %s";
const char NO_SOLUTIONS[] = "%s holds no solution to fit (TOTAL_MAPS below 2)";
const char NOT_A_TABLE[] =
    "ERROR: %s is not a result table: its first line of text holds numbers only (a recording), "
    "begins with \"//\" (a list or a model-map file) or holds control bytes (a binary file). It is "
    "left as it was.\n";
const char TABLE_AFTER_CTRL_Z[] =
    "ERROR: %s goes on after a Ctrl-Z, which ends the data of a text file: a row added at its "
    "end would not be read. It is left as it was.\n";

enum { MAP_FILE_ARG = 1, N_MODELS_ARG = 2, TABLE_ARG = 3, RATE_ARG = 4, FIRST_CELL_ARG = 5 };

int extra_cell_count(int argc)
{
    return argc > FIRST_CELL_ARG ? argc - FIRST_CELL_ARG : 0;
}

void take_first_parameters(int argc, char **argv)
{
    if (Get_Text_Arg(&stats_state.map_file_name, MAP_FILE_PROMPT, argv, argc, MAP_FILE_ARG) < 0)
        Exit_Without_Wait(0);
    if (Get_Int_Arg(&stats_state.n_models, N_MODELS_PROMPT, argv, argc, N_MODELS_ARG) < 0)
        Exit_Without_Wait(0);
}

// The texts that become cells of the row: refused before any work when one would split it.
void check_row_cells(int argc, char **argv)
{
    if (!Check_Result_Cell(stats_state.map_file_name.c_str()))
        Exit_With_Error(Format_Text(SPLIT_CELL, stats_state.map_file_name.c_str()).c_str());
    for (int i = FIRST_CELL_ARG; i < argc; i++)
        if (!Check_Result_Cell(argv[i]))
            Exit_With_Error(Format_Text(SPLIT_CELL, argv[i]).c_str());
}

void read_montage()
{
    // The echo comes before the reading, so a montage that cannot be read is named.
    const char *locfile = std::getenv("LOCFILE");
    if (locfile) {
        std::printf(LOCFILE_ECHO, locfile);
        std::fflush(stdout);
    }
    Montage &montage = stats_state.montage;
    Load_Locfile_Montage(&montage);
    stats_state.channels = montage.channels;
    montage.colour_end = PALETTE_COLOURS;
    montage.colour_base = MAP_COLOUR_BASE;
}

// The model maps, and n-models checked against them before anything is sized by it.
void read_model_maps()
{
    const char *name = stats_state.map_file_name.c_str();
    Read_Model_Map_File(name);
    if (stats_state.total_maps < 2)
        Exit_With_Error(Format_Text(NO_SOLUTIONS, name).c_str());
    if (stats_state.n_models < 2 || stats_state.n_models > stats_state.total_maps)
        Exit_With_Error(
            Format_Text(N_MODELS_RANGE, stats_state.n_models, stats_state.total_maps, name)
                .c_str());
}

void allocate_tables()
{
    Stats_State &s = stats_state;
    Allocate_Or_Exit(&s.totals.occurrences, s.n_models, FREQUENCY_LABEL);
    Allocate_Or_Exit(&s.totals.duration_frames, s.n_models, DURATION_LABEL);
    Allocate_Or_Exit(&s.totals.peak_count, s.n_models, DURATION_LABEL);
    Allocate_Or_Exit(&s.residual, s.channels, RESIDUAL_LABEL);
    Allocate_Or_Exit(&s.totals.covariance, (size_t)s.channels * s.channels, PCA_LABEL);
}

// The maps that will be fitted, checked for a common part that would bias the fit.
void warn_common_reference()
{
    const Stats_State &s = stats_state;
    const Map_Array &maps = s.model_maps[s.n_models - 2];
    const size_t whole = s.channels > 0 ? maps.size() / (size_t)s.channels : 0;
    Warn_Common_Reference(s.map_file_name.c_str(), maps.data(),
                          (int)std::min(whole, (size_t)s.n_models), s.channels);
}

void take_last_parameters(int argc, char **argv)
{
    if (Get_Text_Arg(&stats_state.table_name, TABLE_PROMPT, argv, argc, TABLE_ARG) < 0)
        Exit_Without_Wait(0);
    // A rate that is not above 0 makes every rate and duration meaningless, and one too small
    // for the row's times overflows them: asked again.
    if (Get_Checked_Float_Arg(&stats_state.sampling_rate, RATE_PROMPT, argv, argc, RATE_ARG,
                              Check_Sampling_Rate, RATE_RULE) < 0)
        Exit_Without_Wait(0);
}

void exit_unless_written(int result, const char *path)
{
    switch (result) {
    case RESULT_OK: return;
    case RESULT_CANNOT_WRITE: Exit_Cannot_Write(path, errno);
    case RESULT_TABLE_NOT_A_TABLE: Exit_With_Message(NOT_A_TABLE, path);
    case RESULT_CANNOT_OPEN: Exit_Cannot_Open_For_Writing(path, errno);
    case RESULT_TABLE_DATA_AFTER_CTRL_Z: Exit_With_Message(TABLE_AFTER_CTRL_Z, path);
    default: Exit_Cannot_Open(path);
    }
}

void open_table(Result_Table *table, int argc)
{
    const char *path = stats_state.table_name.c_str();
    exit_unless_written(Open_Result_Table(table, path, stats_state.n_models, argc - FIRST_CELL_ARG),
                        path);
}

void clear_totals()
{
    Microstate_Totals &totals = stats_state.totals;
    std::fill(totals.occurrences.begin(), totals.occurrences.end(), 0);
    std::fill(totals.duration_frames.begin(), totals.duration_frames.end(), 0.0);
    std::fill(totals.peak_count.begin(), totals.peak_count.end(), 0);
    totals.total_time = 0;
    totals.frame_total = 0;
    totals.fit_sum = 0;
    totals.gfp_sum = 0;
    totals.files_analysed = 0;
    std::fill(totals.covariance.begin(), totals.covariance.end(), 0.0);
    totals.covariance_count = 0;
}

// What the pass and the row read of the program state, once every parameter is taken.
Statistics_Setup statistics_setup()
{
    const Stats_State &s = stats_state;
    Statistics_Setup setup;
    if (s.n_models >= 2 && s.n_models <= s.total_maps)
        setup.model_maps = &s.model_maps[s.n_models - 2];
    setup.n_models = s.n_models;
    setup.channels = s.channels;
    setup.sampling_rate = s.sampling_rate;
    setup.file_names = &s.file_names;
    return setup;
}

void write_row(Result_Table *table, const Statistics_Setup &setup, int argc, char **argv)
{
    const Stats_State &s = stats_state;
    Microstate_Row row;
    Compute_Row_Values(setup, s.totals, &row);
    const std::string text = Format_Result_Row(s.map_file_name.c_str(), argv + FIRST_CELL_ARG,
                                               extra_cell_count(argc), row);
    exit_unless_written(Write_Result_Row(table, text), s.table_name.c_str());
}

}  // namespace

int Run_Stats_Program(int argc, char **argv)
{
    Print_Banner(TITLE);
    take_first_parameters(argc, argv);
    check_row_cells(argc, argv);
    read_montage();
    read_model_maps();
    allocate_tables();
    Scale_Model_Maps();
    warn_common_reference();
    // Without the sampling rate on the command line the user looks at the segmentation first.
    if (argc <= RATE_ARG)
        Run_Segmentation_Viewer();
    take_last_parameters(argc, argv);
    // A file that is no result table is refused before the pass; the table is written only
    // with the row, so a run that ends in the pass neither creates nor touches it.
    Result_Table table;
    open_table(&table, argc);
    clear_totals();
    const Statistics_Setup setup = statistics_setup();
    Run_Statistics_Pass(setup, &stats_state.totals);
    write_row(&table, setup, argc, argv);
    return 0;
}
