// KELD: shows the maps of one solution of a model-map file side by side as topographic maps,
// waits for a key and appends the user's comment to ZOBE_V.LOG.
//
// Fatal ends go through the exit routines (status 1); Escape at the file or n prompt ends
// with status 0, Escape at the comment logs "ok".
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "core/exits.h"
#include "core/montage.h"
#include "core/params.h"
#include "core/textfile.h"
#include "core/types.h"
#include "graphics/kit/kit.h"
#include "programs/tools/keld.h"

namespace {

const char TITLE[] = "KELD --- Show the N first spacial prinical components";
const char FILE_PROMPT[] = "Enter input file: ";
const char N_PROMPT[] = "Enter n         : ";
const char COMMENT_PROMPT[] = "comment: ";
const char LOCFILE_ECHO[] = "\tLocfile in use : %s\n";
const char BAD_N_MESSAGE[] = "The number of maps n must be 1 or more";
const char MAPS_LABEL[] = "Data";
const char LOG_NAME[] = "ZOBE_V.LOG";

// KELD's one state record: what the user asked for and what was read for it.
struct Keld_State {
    char file_name[NAME_SIZE] = "";
    int n = 0;
    Montage montage;
    std::unique_ptr<float[]> maps;
};

// Returns 0 when the user left a prompt with Escape.
int take_parameters(Keld_State *run, int argc, char **argv)
{
    if (Get_Text_Arg(run->file_name, FILE_PROMPT, argv, argc, 1) == -1)
        return 0;
    if (Get_Int_Arg(&run->n, N_PROMPT, argv, argc, 2) == -1)
        return 0;
    if (run->n <= 0)
        Exit_With_Error(BAD_N_MESSAGE);
    return 1;
}

void load_montage(Keld_State *run)
{
    const char *path = Load_Locfile_Montage(&run->montage);
    fprintf(stderr, LOCFILE_ECHO, path);
}

void allocate_maps(Keld_State *run)
{
    long long count = (long long)run->n * run->montage.channels;
    if (count > 0 && (unsigned long long)count <= (unsigned long long)SIZE_MAX / sizeof(float))
        run->maps.reset(new (std::nothrow) float[(size_t)count]);
    if (!run->maps)
        Exit_No_Memory_For(MAPS_LABEL);
}

void read_solution(Keld_State *run)
{
    FILE *f = Open_Or_Die(run->file_name, "r");
    long long count = (long long)run->n * run->montage.channels;
    if (Find_Solution_Block(f, run->n) != 0 || Read_Solution_Maps(f, run->maps.get(), count) != 0)
        Exit_Cannot_Read(run->file_name);
    fclose(f);
}

void log_comment(const Keld_State &run)
{
    FILE *log = Open_Or_Die(LOG_NAME, "a");
    std::string comment;
    // Argument count 0: the comment is always typed.
    if (Get_Text_Arg(&comment, COMMENT_PROMPT, nullptr, 0, 1) == -1)
        Write_Viewer_Log(log, run.file_name, nullptr);
    else
        Write_Viewer_Log(log, run.file_name, comment.c_str());
    fclose(log);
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
    GrSetMode(GR_default_text);
    log_comment(run);
    return 0;
}
