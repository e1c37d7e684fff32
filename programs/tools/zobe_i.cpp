// ZOBE_I: writes an input list naming every file that matches a wildcard pattern, and the
// largest number of model maps wanted.
//
// The shell expands an unquoted pattern before the program starts; with more than three
// parameters the pattern was expanded and the program stops before writing anything. An
// existing file that is not a list is never replaced, nor a file with model maps where the
// expansion shows (see refuse_protected_output), so an expanded name can never become the output;
// every other list is replaced. The output's identity is taken before it is looked at, and the
// list, written to a temporary file beside it, is renamed over it only when every write
// succeeded and it is still the file looked at: what another program wrote there meanwhile stays.
// A pipe or a device is written in place, unread. A matching name the list cannot carry (a blank
// or a Ctrl-Z in it, or 80 characters or more) is left out with a warning.
#include "programs/tools/zobe_i.h"

#include "core/exits.h"
#include "core/mapfile.h"
#include "core/params.h"
#include "core/system.h"
#include "core/text_format.h"
#include "core/textfile.h"
#include "core/types.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
const char CHANGED_CAUSE[] = "%s was written or removed by another program after ZOBE_I looked "
                             "at it";
const char NOT_WRITTEN[] = "No list is written: the file is kept as the other program left it";
const char GENERAL_MARKER[] = "//GENERAL";
const char MAPS_MARKER[] = "//MAPS";
const char PARAMETERS_END[] = "\n";
const char LEFT_OUT[] = "\tWARNING: \"%s\" is left out: a list cannot carry a name with a blank "
                        "or a Ctrl-Z, or of 80 characters or more.\n";
const char NAMES_WITHOUT_FOLDER[] =
    "\tWARNING: The list names the files without their folder %s: run the programs that read "
    "it from that folder.\n";
const char WILDCARDS[] = "*?";
const size_t LONGEST_MARKER = 16;  // a first word this long is no section marker

// ZOBE_I's one state record: its three parameters, and what its output was when looked at.
struct Zobe_I_State {
    std::string pattern;
    std::string output;
    int maps = 0;
    File_Identity output_identity;  // taken before the look: the commit replaces only that file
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

// 1 when a line of the stream, from where it stands, begins with marker (without regard to
// case, as the readers find their sections).
bool has_line_beginning(FILE *f, const char *marker)
{
    const size_t length = std::strlen(marker);
    std::string start;  // the first characters of the line
    for (int c = fgetc(f);; c = fgetc(f)) {
        if (c == EOF || c == '\n') {
            if (Begins_With_No_Case(start.c_str(), marker))
                return true;
            if (c == EOF)
                return false;
            start.clear();
        } else if (start.size() < length) {
            start += (char)c;
        }
    }
}

enum File_Kind {
    NO_FILE,     // none there, none to read, or a pipe or a device (never read: it would wait)
    EMPTY_FILE,  // white space at most
    OTHER_FILE,  // a recording (with or without a header line), or any other text
    LIST_FILE,   // begins with a section marker alone: a list without model maps
    MAPS_FILE    // a list with model maps: a model-map file or a template list
};

bool is_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Moves the stream, at its start, past the UTF-8 byte-order mark that some editors put there.
void skip_byte_order_mark(FILE *f)
{
    if (!(fgetc(f) == 0xEF && fgetc(f) == 0xBB && fgetc(f) == 0xBF))
        rewind(f);
}

// What the stream holds by its first line of text, past a byte-order mark: EMPTY_FILE,
// LIST_FILE when that line is a section marker alone (as every list begins, and no recording:
// a header line such as "// exported at 128 Hz" has more words), else OTHER_FILE.
File_Kind judge_start(FILE *f)
{
    skip_byte_order_mark(f);
    int c = fgetc(f);
    while (is_blank(c))
        c = fgetc(f);
    if (c == EOF)
        return EMPTY_FILE;
    std::string word;
    for (; c != EOF && !is_blank(c); c = fgetc(f)) {
        if (word.size() == LONGEST_MARKER)
            return OTHER_FILE;
        word += (char)c;
    }
    for (; c != EOF && c != '\n'; c = fgetc(f))
        if (!is_blank(c))
            return OTHER_FILE;
    return Is_Section_Marker(word.data(), word.size()) ? LIST_FILE : OTHER_FILE;
}

// What the file at path holds.
File_Kind judge_file(const std::string &path)
{
    if (Is_Written_In_Place(path.c_str()))
        return NO_FILE;
    FILE *f = Open_Text_File(path.c_str(), "r");
    if (!f)
        return NO_FILE;
    File_Kind kind = judge_start(f);
    if (kind == LIST_FILE) {
        rewind(f);
        if (has_line_beginning(f, MAPS_MARKER))
            kind = MAPS_FILE;
    }
    fclose(f);
    return kind;
}

// 1 when path names a file in which the list readers find a list (a line beginning with
// //GENERAL), whatever stands before it: a note line above a model-map file counts, a header
// line of a recording ("// exported at 128 Hz") does not.
bool names_a_list(const std::string &path)
{
    if (Is_Written_In_Place(path.c_str()))
        return false;
    FILE *f = Open_Text_File(path.c_str(), "r");
    if (!f)
        return false;
    skip_byte_order_mark(f);
    const bool list = has_line_beginning(f, GENERAL_MARKER);
    fclose(f);
    return list;
}

// With one or two matching files the shell's expansion still leaves three parameters or fewer,
// and an expanded name lands in the output's place: a recording (zobe_i *.eeg 8 over two) or a
// model-map file (zobe_i *.mmp 8 becomes zobe_i a.mmp b.mmp 8). A file that is no list is never
// the output. A file with model maps is refused only where the expansion shows, a pattern
// without wildcards naming a list itself: a model-map file or template list named as the output
// beside a recording or a quoted pattern is the user's to replace, as every other list is.
void refuse_protected_output(const Zobe_I_State &p)
{
    const File_Kind output = judge_file(p.output);
    if (output == OTHER_FILE)
        Exit_With_Message(NOT_A_LIST, p.output.c_str());
    if (output != MAPS_FILE || p.pattern.find_first_of(WILDCARDS) != std::string::npos)
        return;
    if (names_a_list(p.pattern))
        Exit_With_Message(HOLDS_MODEL_MAPS, p.output.c_str());
}

// Looks at the output: its identity first, so that any change after it, also one that the look
// itself missed, shows at the commit.
void look_at_output(Zobe_I_State *p)
{
    Get_File_Identity(p->output.c_str(), &p->output_identity);  // an absent one when none is there
    refuse_protected_output(*p);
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

// The list carries bare names, which the programs that read it look for in their own folder.
void warn_of_folder(const std::string &pattern)
{
    const size_t slash = pattern.rfind('/');
    if (slash != std::string::npos)
        fprintf(stderr, NAMES_WITHOUT_FOLDER, pattern.substr(0, slash + 1).c_str());
}

void write_list(const Zobe_I_State &p, int total_files, const std::vector<std::string> &names)
{
    Replacement r;
    if (Open_Replacement(&r, p.output.c_str()) != RESULT_OK)
        Exit_Cannot_Open_For_Writing(p.output.c_str(), errno);
    fprintf(r.stream, LIST_HEADER, total_files, p.maps);
    for (const std::string &name : names)
        fprintf(r.stream, LIST_NAME, name.c_str());
    size_t failed = 0;
    const int result = Commit_Replacements(&r, 1, &p.output_identity, &failed);
    if (result == REPLACEMENT_TARGET_CHANGED) {
        Print_Cause_Line(Format_Text(CHANGED_CAUSE, p.output.c_str()).c_str());
        Exit_With_Error(NOT_WRITTEN);
    }
    if (result != RESULT_OK)
        Exit_Cannot_Write(p.output.c_str(), errno);
}

}  // namespace

int Run_Zobe_I_Program(int argc, char **argv)
{
    Print_Banner(TITLE);
    Refuse_Extra_Parameters(argc, 3, TOO_MANY_PARAMETERS);
    Zobe_I_State p = take_parameters(argc, argv);
    look_at_output(&p);
    // Two passes as the list format expects: the count comes from the first, the names from
    // the second.
    int total_files = (int)find_or_end(p.pattern, true).size();
    warn_of_folder(p.pattern);
    printf(FILES_FOUND, total_files);
    fflush(stdout);
    std::vector<std::string> names = find_or_end(p.pattern, false);
    write_list(p, total_files, names);
    return 0;
}
