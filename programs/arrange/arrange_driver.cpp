// ZOBE_A's driver: start-up, the decision, the template computation and the rewriting of the
// list and the model-map files.
//
// Owns ZOBE_A's texts of its steps and fills arrange_state. Fatal ends go through the exit
// routines (status 1); Escape ends with status 0. Nothing is written before every file of the
// run has been read and checked, and the list and the files are replaced together, all or none
// (Replace_Arranged_Files, arrange_files.h).
#include "programs/arrange/arrange_driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/console.h"
#include "core/exits.h"
#include "core/params.h"
#include "core/system.h"
#include "core/text_format.h"
#include "core/textfile.h"
#include "core/types.h"
#include "graphics/palette.h"
#include "graphics/screen.h"
#include "programs/arrange/arrange_files.h"
#include "programs/arrange/arrange_screen.h"
#include "programs/arrange/arrange_state.h"
#include "programs/arrange/matching.h"
#include "programs/arrange/templates.h"
#include "programs/common/modelmap_file.h"
#include "programs/common/random.h"

namespace {

const char TITLE[] = "ZOBE_A --- Arrange microstate maps  --- V1.0";
const char LIST_PROMPT[] = "Enter  input list: ";
const char TOO_MANY_PARAMETERS[] =
    "More than two parameters: zobe_a takes an input list and at most one model-map file, as "
    "in: zobe_a study.lst s01.mmp (one run per file)";
const char CANNOT_LOCK[] = "Cannot lock %s against other runs of ZOBE_A (%s)";
const char NO_FILE_NAMES[] = "Cannot find file names in %s";
const char LOCFILE_ECHO[] = "\tLocfile is       : %s\n";
const char NOTHING_TO_DO[] = "Don't know what to do with %s";
const char RECOMPUTE_QUESTION[] = "\n\tModel maps already exist, recompute? [Y/n]";
const char NO_MAPS_IN_FILE[] = "Cannot find maps in file %s";
const char TOO_MANY_OPEN_FILES[] =
    "Cannot replace %i files together: that needs %li open files, and the limit is %li "
    "(ulimit -Hn)";
const char PCA_LABEL[] = "PCA ARRAYS";
const char MAP_TEMPLATE_LABEL[] = "Map template";
const char MAP_ARRAY_LABEL[] = "Map array";
const char DROPPED_SOLUTIONS[] = "\tWARNING: %s holds solutions up to %i maps only: solutions %i "
                                 "to %i are dropped (%i of %i files hold them).\n";
const char DROPPED_SOLUTION[] = "\tWARNING: %s holds solutions up to %i maps only: solution %i "
                                "is dropped (%i of %i files hold it).\n";
const char REARRANGE_START[] = "\n\n";
const char REARRANGING[] = "\rRearranging %s  ";

// Descriptors kept free beyond those counted: a look at a file during the replacement, what
// the graphics screen may leave open.
const int SPARE_DESCRIPTORS = 16;

// ---- start-up ----------------------------------------------------------------------------

// Runs on one list take turns for the whole run, from the first read of the list to the last
// file written: a run that read the list while another rewrote it and its files would arrange
// files to templates the list no longer holds. A second run waits (saying so, as every wait for
// a held lock does) rather than ending: it then works on what the first one left, as if
// started after it. A run that only reads the list (one named file) shares it with others of
// its kind.
void lock_list(bool only_read)
{
    Arrange_State &a = arrange_state;
    const char *list = a.list_name.c_str();
    const File_Lock_Mode mode = only_read ? FILE_LOCK_SHARED : FILE_LOCK_EXCLUSIVE;
    const int result = Lock_File(&a.list_lock, list, mode, FILE_LOCK_WAIT);
    if (result == RESULT_CANNOT_OPEN)
        Exit_Cannot_Open_Listed(list);
    if (result != RESULT_OK)
        Exit_With_Error(Format_Text(CANNOT_LOCK, list, std::strerror(errno)).c_str());
}

void read_list(int argc, char **argv)
{
    Arrange_State &a = arrange_state;
    if (Get_Text_Arg(&a.list_name, LIST_PROMPT, argv, argc, 1) < 0)
        Exit_Without_Wait(0);
    lock_list(argc > 2);
    const char *list = a.list_name.c_str();
    // Taken before the first read: a list another program changes after it (ZOBE_I) is not
    // replaced by what this run read.
    if (Get_File_Identity(list, &a.list_identity) != RESULT_OK)
        a.list_identity = File_Identity();
    Read_General(list, &a.list_info, ARRANGE_LIST_TEXTS);
    if (a.list_info.total_files <= 0)
        Exit_With_Message(NO_FILE_NAMES, list);
    Read_File_Names(list, a.list_info.total_files, &a.list_names, ARRANGE_LIST_TEXTS);
}

void read_montage()
{
    // The echo comes before the reading, so a bad montage is named on standard output.
    const char *locfile = std::getenv("LOCFILE");
    if (locfile)
        std::printf(LOCFILE_ECHO, locfile);
    Load_Locfile_Montage(&arrange_state.montage);
    arrange_state.montage.colour_end = PALETTE_COLOURS;
    arrange_state.montage.colour_base = MAP_COLOUR_BASE;
}

// The Y/n question: 1 recompute, 0 take the stored templates. Every other key is passed over,
// an extended key read whole.
int ask_recompute()
{
    std::fputs(RECOMPUTE_QUESTION, stderr);
    for (;;) {
        // Read_Key ends the program with its message when no key can ever come.
        int key = Read_Key();
        if (key == 0) {
            Read_Key();  // an extended key is no answer: its scan code is taken too
            continue;
        }
        if (key == 'Y' || key == 'y')
            return 1;
        if (key == 'N' || key == 'n')
            return 0;
    }
}

// nmax: the smallest TOTAL_MAPS among the model-map files of the list.
void find_smallest_solution_count()
{
    Arrange_State &a = arrange_state;
    a.nmax = 0;
    for (const std::string &name : a.list_names) {
        General_Info info;
        Read_General(name.c_str(), &info, ARRANGE_LIST_TEXTS);
        if (info.total_maps == -1)
            Exit_With_Message(NO_MAPS_IN_FILE, name.c_str());
        if (a.nmax == 0 || a.nmax > info.total_maps) {
            a.nmax = info.total_maps;
            a.nmax_source = name;
        }
    }
}

void decide(int argc, char **argv)
{
    Arrange_State &a = arrange_state;
    if (argc > 2) {
        a.one_file = 1;
        a.single_file = argv[2];
        a.recompute = 0;
        if (a.list_info.total_maps <= 0)
            Exit_With_Message(NOTHING_TO_DO, a.single_file.c_str());
    } else if (a.list_info.total_maps > 0) {
        a.recompute = ask_recompute();
    }
    if (a.recompute) {
        find_smallest_solution_count();
    } else {
        a.nmax = a.list_info.total_maps;
        a.nmax_source = a.list_name;
    }
    // Refused before anything is sized or written: a TOTAL_MAPS of 1 would rewrite every file
    // without its maps, and the tables hold MAX_MAPS maps a solution.
    Exit_Unless_Total_Maps_In_Range(a.nmax, a.nmax_source.c_str());
}

// The list and the files take their places together, each held open (its replace lock, and
// the new list's lock) until the last is in place: with too few descriptors for that, the run
// is refused now rather than ending with "Cannot write file" after the whole computation.
void check_open_file_limit()
{
    const Arrange_State &a = arrange_state;
    if (a.open_file_limit < 0)
        return;
    const int files = (a.one_file ? 1 : (int)a.list_names.size()) + (a.recompute ? 1 : 0);
    const long needed =
        (long)Count_Open_Descriptors() + files + (a.recompute ? 1 : 0) + SPARE_DESCRIPTORS;
    if (needed > a.open_file_limit)
        Exit_With_Error(Format_Text(TOO_MANY_OPEN_FILES, files, needed, a.open_file_limit).c_str());
}

void allocate_buffers()
{
    Arrange_State &a = arrange_state;
    const size_t ch = (size_t)a.montage.channels;
    const size_t nmax = (size_t)a.nmax;
    if (!Create_Pca(&a.pca, a.montage.channels))
        Exit_No_Memory_For(PCA_LABEL);
    Allocate_Or_Exit(&a.trial_templates, nmax * ch, MAP_TEMPLATE_LABEL);
    Allocate_Or_Exit(&a.best_templates, nmax * ch, MAP_TEMPLATE_LABEL);
    Allocate_Or_Exit(&a.template_store, (size_t)Store_Map_Count(a.nmax) * ch, MAP_TEMPLATE_LABEL);
    Allocate_Or_Exit(&a.all_file_maps, a.list_names.size() * nmax * ch, MAP_ARRAY_LABEL);
    Alloc_Arrange_Buffers(&a.matching, a.nmax, a.montage.channels);
}

// Every file to rewrite is read whole, all solutions 2 ... nmax, before anything is written:
// a bad file anywhere in the list, or one that is no model-map file (the list itself, a
// template list), stops the run with every file as it was.
void read_files_to_rewrite()
{
    Arrange_State &a = arrange_state;
    File_Name_Table paths = a.one_file ? File_Name_Table{a.single_file} : a.list_names;
    a.files.assign(paths.size(), Arranged_File());
    for (size_t i = 0; i < paths.size(); ++i)
        Read_Arranged_File(paths[i].c_str(), a.list_name.c_str(), a.one_file, a.nmax,
                           a.montage.channels, &a.files[i]);
    // Every file to replace may be written by this user, or none is touched.
    if (a.recompute)
        Exit_Unless_Replaceable(a.list_name.c_str());
    for (const std::string &path : paths)
        Exit_Unless_Replaceable(path.c_str());
}

// The files are rewritten with solutions 2 ... nmax only: what a file holds above nmax is lost,
// so the user is told before anything is written which file limits the run and what goes.
void warn_of_dropped_solutions()
{
    const Arrange_State &a = arrange_state;
    int highest = a.nmax;
    int holders = 0;
    for (const Arranged_File &file : a.files) {
        if (file.info.total_maps <= a.nmax)
            continue;
        ++holders;
        highest = std::max(highest, file.info.total_maps);
    }
    if (holders == 0)
        return;
    End_Open_Line();  // the recompute question leaves the line open
    const char *source = a.nmax_source.c_str();
    const int files = (int)a.files.size();
    if (highest == a.nmax + 1)
        std::fprintf(stderr, DROPPED_SOLUTION, source, a.nmax, highest, holders, files);
    else
        std::fprintf(stderr, DROPPED_SOLUTIONS, source, a.nmax, a.nmax + 1, highest, holders,
                     files);
}

// ---- templates ---------------------------------------------------------------------------

// Once per iteration: Escape ends the program with nothing written, other keys are dropped.
// Polled only while keys can come, so a closed or piped input never reads as a key.
void poll_keyboard()
{
    if (Poll_User_Key() == KEY_ESCAPE) {
        Close_Graphics();
        Exit_Without_Wait(0);
    }
}

void show_progress(int failed_starts)
{
    Draw_Run_Progress(failed_starts);
    poll_keyboard();
}

// The maps of solution n of every file, each scaled to unit length, file after file.
void gather_solution(int n)
{
    Arrange_State &a = arrange_state;
    const size_t ch = (size_t)a.montage.channels;
    for (size_t f = 0; f < a.files.size(); ++f) {
        const float *source = a.files[f].store.data() + (size_t)Solution_Offset(n) * ch;
        float *target = a.all_file_maps.data() + f * n * ch;
        std::copy(source, source + n * ch, target);
        for (int k = 0; k < n; ++k)
            Normalize_Map_Length(target + k * ch, (int)ch);
    }
}

void compute_templates()
{
    Arrange_State &a = arrange_state;
    const int ch = a.montage.channels;
    Template_Setup setup;
    setup.pca = &a.pca;
    setup.trial_templates = a.trial_templates.data();
    setup.report.clear_bar = Draw_Run_Bar_Background;
    setup.report.show_progress = show_progress;
    setup.report.show_best = Draw_Template_Row;
    Init_Arrange_Screen(a.montage.colour_end);
    for (int n = 2; n <= a.nmax; ++n) {
        gather_solution(n);
        Compute_Template_Maps(setup, a.all_file_maps.data(), a.best_templates.data(),
                              (int)a.files.size(), ch, n);
        std::copy(a.best_templates.begin(), a.best_templates.begin() + (size_t)n * ch,
                  a.template_store.begin() + (size_t)Solution_Offset(n) * ch);
    }
    End_Arrange_Screen();
}

// The stored templates as they are (not rescaled).
void read_stored_templates()
{
    Arrange_State &a = arrange_state;
    const int ch = a.montage.channels;
    for (int n = 2; n <= a.nmax; ++n)
        Read_Prototype_Maps(a.list_name.c_str(), n, ch,
                            a.template_store.data() + (size_t)Solution_Offset(n) * ch);
}

// ---- rewriting ---------------------------------------------------------------------------

// A write that failed: nothing is renamed, every temporary goes, the run ends saying why.
void end_unless_written(int result, const std::string &path, std::vector<Replacement> *written)
{
    if (result == RESULT_OK)
        return;
    Abandon_Replacements(written->data(), written->size());
    Exit_Unless_Replaced(result, path.c_str());
}

// All or nothing: the new list (with computed templates) and every rewritten file go to
// temporary files first, and these take the files' places together, only when every one is
// complete and every file is still the one this run read. So a full disk, a signal or another
// program's change leaves the list and the files in one class order, old or new.
void rewrite_files()
{
    Arrange_State &a = arrange_state;
    const int ch = a.montage.channels;
    std::vector<Replacement> written(a.files.size() + (a.recompute ? 1 : 0));
    std::vector<std::string> paths;
    std::vector<File_Identity> read;
    if (a.recompute) {
        Replacement &list = written.back();
        // The new list is locked before it takes the old one's place: the run keeps the list
        // it rewrites from other runs of ZOBE_A to its end.
        end_unless_written(Write_Template_List_Replacement(&list, a.list_name.c_str(), a.list_names,
                                                           a.nmax, a.template_store.data(), ch,
                                                           &a.new_list_lock),
                           a.list_name, &written);
        // The old list's replace lock is taken through this run's own lock of it: where the
        // file system counts both as one kind (NFS), a second open's lock would wait for ever.
        list.held_fd = a.list_lock.fd;
    }
    std::fputs(REARRANGE_START, stderr);
    for (size_t i = 0; i < a.files.size(); ++i) {
        Arranged_File &file = a.files[i];
        std::fprintf(stderr, REARRANGING, file.path.c_str());
        for (int n = 2; n <= a.nmax; ++n) {
            const size_t offset = (size_t)Solution_Offset(n) * ch;
            float error = 0.0f;
            Arrange_Maps(&a.matching, a.template_store.data() + offset, file.store.data() + offset,
                         n, ch, &error);
        }
        end_unless_written(Write_Arranged_File(file, a.nmax, ch, &written[i]), file.path, &written);
        paths.push_back(file.path);
        read.push_back(file.identity);
    }
    if (a.recompute) {
        paths.push_back(a.list_name);
        read.push_back(a.list_identity);
    }
    Replace_Arranged_Files(&written, paths, read);
}

}  // namespace

// ---- interface ---------------------------------------------------------------------------

int Run_Arrange_Program(int argc, char **argv, const unsigned *seed)
{
    arrange_state = Arrange_State();
    Arrange_State &a = arrange_state;
    if (seed)
        Set_Random_Seed(*seed);
    else
        Seed_Random();
    // The files of a large list are held open together as they take their places.
    a.open_file_limit = Raise_Open_File_Limit();
    Print_Banner(TITLE);
    Refuse_Extra_Parameters(argc, 2, TOO_MANY_PARAMETERS);
    read_list(argc, argv);
    read_montage();
    decide(argc, argv);
    check_open_file_limit();
    allocate_buffers();
    if (!a.recompute)
        read_stored_templates();
    read_files_to_rewrite();
    warn_of_dropped_solutions();
    if (a.recompute)
        compute_templates();
    rewrite_files();
    Unlock_File(&a.new_list_lock);
    Unlock_File(&a.list_lock);
    return 0;
}
