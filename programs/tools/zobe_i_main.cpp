// ZOBE_I: writes an input list naming every file that matches a wildcard pattern, and the
// largest number of model maps wanted.
//
// The shell expands an unquoted pattern before the program starts; with more than three
// parameters the pattern was expanded and the program stops before writing anything, and an
// existing file that is not a list, or is a list with model maps, is never replaced, so an
// expanded name can never become the output. The list is written to a temporary file beside
// the output and renamed over it only when every write succeeded. A matching name the list
// cannot carry (a blank or a Ctrl-Z in it, or 80 characters or more) is left out with a warning.
#include "core/exits.h"
#include "core/params.h"
#include "core/system.h"
#include "core/textfile.h"
#include "core/types.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char TITLE[] = "ZOBE_I --- Utility to make input files for the ZOBE package ---";
const char PATTERN_PROMPT[] = "Input path    : ";
const char OUTPUT_PROMPT[] = "Output file   : ";
const char MAPS_PROMPT[] = "Number of maps: ";
const char NO_MATCH[] = "ERROR: No math found\n";
const char FILES_FOUND[] = "%i files found\n";
const char LIST_HEADER[] = "//GENERAL\n  TOTAL_FILES : %i\n  TOTAL_MAPS  : %i\n\n//FILES\n";
const char LIST_NAME[] = "  %s\n";
const char TOO_MANY_PARAMETERS[] =
    "More than three parameters: the shell has expanded the input path. Put it in quotes, "
    "as in: zobe_i '*.eeg' out.lst 8";
const char NOT_A_LIST[] =
    "ERROR: File %s exists and is not an input list: it is not replaced. If the shell has "
    "expanded the input path, put it in quotes, as in: zobe_i '*.eeg' out.lst 8\n";
const char HOLDS_MODEL_MAPS[] =
    "ERROR: File %s holds model maps (a //MAPS section): it is not replaced. If the shell has "
    "expanded the input path, put it in quotes, as in: zobe_i '*.eeg' out.lst 8\n";
const char MAPS_MARKER[] = "//MAPS";
const char PARAMETERS_END[] = "\n";
const char LEFT_OUT[] = "\tWARNING: \"%s\" is left out: a list cannot carry a name with a blank "
                        "or a Ctrl-Z, or of 80 characters or more.\n";

// ZOBE_I's one state record: its three parameters.
struct Zobe_I_State {
    std::string pattern;
    std::string output;
    int maps = 0;
};

void end_on_escape(int result)
{
    if (result == -1)
        Exit_Without_Wait(0);
}

Zobe_I_State take_parameters(int argc, char **argv)
{
    Zobe_I_State p;
    end_on_escape(Get_Text_Arg(&p.pattern, PATTERN_PROMPT, argv, argc, 1));
    end_on_escape(Get_Text_Arg(&p.output, OUTPUT_PROMPT, argv, argc, 2));
    end_on_escape(Get_Int_Arg(&p.maps, MAPS_PROMPT, argv, argc, 3));
    fputs(PARAMETERS_END, stderr);
    return p;
}

// 1 when a line of the stream, from where it stands, begins with "//MAPS" (without regard to
// case, as the readers find the section).
bool holds_model_maps(FILE *f)
{
    std::string start;  // the first characters of the line
    for (int c = fgetc(f);; c = fgetc(f)) {
        if (c == EOF || c == '\n') {
            if (Begins_With_No_Case(start.c_str(), MAPS_MARKER))
                return true;
            if (c == EOF)
                return false;
            start.clear();
        } else if (start.size() < sizeof MAPS_MARKER) {
            start += (char)c;
        }
    }
}

// With one or two matching files the shell's expansion still leaves three parameters or fewer,
// and an expanded name lands in the output's place. Lists begin with a section marker and EEG
// files with numbers, so only a file that is empty or begins with "//" is replaced, and of
// those only one without model maps (a model-map file or a template list would lose them all).
void refuse_non_list_output(const std::string &output)
{
    FILE *f = Open_Text_File(output.c_str(), "r");
    if (!f)
        return;
    int c;
    do
        c = fgetc(f);
    while (c == ' ' || c == '\t' || c == '\n');
    const bool list_like = c == EOF || (c == '/' && fgetc(f) == '/');
    bool maps = false;
    if (list_like && c != EOF) {
        rewind(f);
        maps = holds_model_maps(f);
    }
    fclose(f);
    if (!list_like)
        Exit_With_Message(NOT_A_LIST, output.c_str());
    if (maps)
        Exit_With_Message(HOLDS_MODEL_MAPS, output.c_str());
}

// A name the list format can carry: its readers take white-space-separated words into slots
// of NAME_SIZE - 1 characters, so a blank would shift every later name and a longer name is
// refused; and they stop at a Ctrl-Z, so one would end the list inside the name.
bool is_listable(const std::string &name)
{
    return name.size() < NAME_SIZE && name.find_first_of(" \t\n\v\f\r\x1a") == std::string::npos;
}

// The matching names the list can carry; warn: say which are left out (the first pass).
// Nothing matched: the job is not done, so the status is 1 (no bell, no HALT wait).
std::vector<std::string> find_or_end(const std::string &pattern, bool warn)
{
    std::vector<std::string> names;
    for (const std::string &name : Find_Files(pattern)) {
        if (is_listable(name))
            names.push_back(name);
        else if (warn)
            fprintf(stderr, LEFT_OUT, name.c_str());
    }
    if (names.empty()) {
        fputs(NO_MATCH, stderr);
        Exit_Without_Wait(1);
    }
    return names;
}

void write_list(const Zobe_I_State &p, int total_files, const std::vector<std::string> &names)
{
    Replacement r;
    if (Open_Replacement(&r, p.output.c_str()) != RESULT_OK)
        Exit_Cannot_Open_For_Writing(p.output.c_str(), errno);
    fprintf(r.stream, LIST_HEADER, total_files, p.maps);
    for (const std::string &name : names)
        fprintf(r.stream, LIST_NAME, name.c_str());
    if (Commit_Replacement(&r) != RESULT_OK)
        Exit_Cannot_Write(p.output.c_str(), errno);
}

}  // namespace

int main(int argc, char **argv)
{
    Print_Banner(TITLE);
    Refuse_Extra_Parameters(argc, 3, TOO_MANY_PARAMETERS);
    Zobe_I_State p = take_parameters(argc, argv);
    refuse_non_list_output(p.output);
    // Two passes as the list format expects: the count comes from the first, the names from
    // the second.
    int total_files = (int)find_or_end(p.pattern, true).size();
    printf(FILES_FOUND, total_files);
    fflush(stdout);
    std::vector<std::string> names = find_or_end(p.pattern, false);
    write_list(p, total_files, names);
    return 0;
}
