// KELD: shows the maps of one solution of a model-map file side by side as topographic maps,
// waits for a key and appends the user's comment to ZOBE_V.LOG.
//
// Fatal ends go through the exit routines (status 1), a failed one after a line with its
// cause; Escape at the file or n prompt ends with status 0, Escape at the comment logs "ok".
// The log is touched only once the comment is typed, and a failed write leaves it as it was.
// Words after the two parameters are passed over: KELD only adds a line to its log, so a
// pattern the shell expanded can cost no file.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "core/exits.h"
#include "core/montage.h"
#include "core/params.h"
#include "core/text_format.h"
#include "core/textfile.h"
#include "core/value_reader.h"
#include "graphics/screen.h"
#include "programs/common/listfile.h"
#include "programs/common/prototypes.h"
#include "programs/tools/keld.h"

namespace {

const char TITLE[] = "KELD --- Show the N first spacial prinical components";
const char FILE_PROMPT[] = "Enter input file: ";
const char N_PROMPT[] = "Enter n         : ";
const char COMMENT_PROMPT[] = "comment: ";
const char LOCFILE_ECHO[] = "\tLocfile in use : %s\n";
const char BAD_N_CAUSE[] = "The number of maps n must be 1 or more";
const char MAPS_LABEL[] = "Data";
const char LOG_NAME[] = "ZOBE_V.LOG";
const char NO_BLOCK_CAUSE[] = "No block of %i maps (a line \"PROTOTYPES: %i\") in %s";
const char LONG_WORD_CAUSE[] =
    "A word of more than %i characters in %s before the block of %i maps: no model-map file "
    "holds one";
const char LOG_AFTER_CTRL_Z_CAUSE[] =
    "%s goes on after a Ctrl-Z, which ends the data of a text file: a line added at its end would "
    "not be read";
const char NOT_A_VALUE_CAUSE[] = "Value %lld of the block of %i maps in %s is no number: \"%.40s\"";

// KELD's one state record: what the user asked for and what was read for it.
struct Keld_State {
    std::string file_name;  // any length, as every program takes its paths
    int n = 0;
    Montage montage;
    std::unique_ptr<float[]> maps;
};

// Returns 0 when the user left a prompt with Escape.
int take_parameters(Keld_State *run, int argc, char **argv)
{
    if (Get_Text_Arg(&run->file_name, FILE_PROMPT, argv, argc, 1) == -1)
        return 0;
    if (Get_Int_Arg(&run->n, N_PROMPT, argv, argc, 2) == -1)
        return 0;
    return 1;
}

void load_montage(Keld_State *run)
{
    const char *path = Load_Locfile_Montage(&run->montage);
    fprintf(stderr, LOCFILE_ECHO, path);
}

void allocate_maps(Keld_State *run)
{
    if (run->n < 1)
        return;  // no solution has so few maps: read_solution ends the run
    long long count = (long long)run->n * run->montage.channels;
    if (count > 0 && (unsigned long long)count <= (unsigned long long)SIZE_MAX / sizeof(float))
        run->maps.reset(new (std::nothrow) float[(size_t)count]);
    if (!run->maps)
        Exit_No_Memory_For(MAPS_LABEL);
}

void read_solution(Keld_State *run)
{
    const char *name = run->file_name.c_str();
    FILE *f = Open_Text_File(name, "r");
    if (!f)
        Exit_Cannot_Open_Listed(name);
    const long long count = (long long)run->n * run->montage.channels;
    std::string cause;
    Prototype_Values_Report values;
    int scan = RESULT_OK;
    if (run->n < 1) {
        cause = BAD_N_CAUSE;  // a block of no maps is none to show, whatever the file holds
    } else if ((scan = Find_Solution_Block(f, run->n)) != RESULT_OK) {
        cause = scan == PROTOTYPE_LONG_WORD
                    ? Format_Text(LONG_WORD_CAUSE, (int)MAX_VALUE_TOKEN, name, run->n)
                    : Format_Text(NO_BLOCK_CAUSE, run->n, run->n, name);
    } else {
        const int read = Read_Solution_Maps(f, run->maps.get(), count, &values);
        // Maps of another montage are refused, never shown cut across the real ones.
        if (read == PROTOTYPE_BLOCK_MISFIT)
            cause = Format_Block_Misfit(name, run->n, run->montage.channels, values.block_values);
        else if (read != RESULT_OK)
            cause = Format_Text(NOT_A_VALUE_CAUSE, (long long)values.read + 1, run->n, name,
                                values.bad_word.c_str());
    }
    fclose(f);
    if (!cause.empty()) {
        Print_Cause_Line(cause.c_str());
        Exit_Cannot_Read(name);
    }
}

// The comment is typed first, so a failed or cancelled run never touches the log; the line
// goes in one write, and a failed write leaves the log as it was (status 1).
void log_comment(const Keld_State &run)
{
    std::string comment;
    // Argument count 0: the comment is always typed.
    const bool typed = Get_Text_Arg(&comment, COMMENT_PROMPT, nullptr, 0, 1) != -1;
    const std::string line =
        Format_Viewer_Log_Line(run.file_name.c_str(), typed ? comment.c_str() : nullptr);
    Shared_File log;
    const int opened = Open_Append(&log, LOG_NAME);
    if (opened == APPEND_DATA_AFTER_CTRL_Z) {
        Print_Cause_Line(Format_Text(LOG_AFTER_CTRL_Z_CAUSE, LOG_NAME).c_str());
        Exit_Cannot_Open(LOG_NAME);
    }
    if (opened != RESULT_OK)
        Exit_Cannot_Open_For_Writing(LOG_NAME, errno);
    if (Commit_Append(&log, line) != RESULT_OK)
        Exit_Cannot_Write(LOG_NAME, errno);
}

}  // namespace

int main(int argc, char **argv)
{
    Print_Banner(TITLE);
    Keld_State run;
    if (!take_parameters(&run, argc, argv))
        return 0;
    load_montage(&run);
    allocate_maps(&run);
    read_solution(&run);
    Show_Solution_Maps(run.maps.get(), run.n, &run.montage);
    Wait_For_Viewer_Key();
    Switch_To_Text_Mode();
    log_comment(run);
    return 0;
}
