// List files: the section syntax shared by input lists and model-map files.
//
// Owns nothing; each program passes its own fatal texts. Reads through the text-file layer (CR
// dropped, Ctrl-Z ends the data). Lines are read in pieces of LINE_SIZE - 1 characters, as the
// list format defines them; names and words are std::string, and a //FILES name too long for its
// NAME_SIZE slot is refused. Every failure ends the program through the exit routines.
#include "programs/common/listfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/exits.h"
#include "core/system.h"
#include "core/text_format.h"
#include "core/textfile.h"
#include "core/types.h"

namespace {

const char NO_COLON_TEXT[] = "Cannot find colon in string %s";
const char TOTAL_MAPS_RANGE_TEXT[] = "TOTAL_MAPS not between 2 and 20 in file %s";
static_assert(MAX_MAPS == 20, "TOTAL_MAPS_RANGE_TEXT names the largest number of maps");
const char NO_NAMES_TEXT[] = "Cannot read filenames in %s";
const char FEWER_NAMES_TEXT[] = "//FILES of %s holds fewer names than TOTAL_FILES: %i of %i";
const char NAME_TOO_LONG_TEXT[] = "File name \"%s...\" in %s is longer than 79 characters";
const char NOT_IN_FOLDER_TEXT[] =
    "No file %s in the folder %s (names are taken relative to the folder the program runs in)";
const char GENERAL_MARKER[] = "//GENERAL";
const char FILES_MARKER[] = "//FILES";
// Names the table holds before the first name is read; it grows beyond with the names.
const int NAME_TABLE_RESERVE = 1024;

struct General_Key {
    const char *key;
    int General_Info::*field;
    const char *bad_text;
};

// In the order the keys are tested.
const General_Key GENERAL_KEYS[] = {
    {"TOTAL_FILES", &General_Info::total_files, "Bad TOTAL_FILES in //GENERAL of %s"},
    {"TOTAL_MAPS", &General_Info::total_maps, "Bad TOTAL_MAPS in //GENERAL of %s"},
    {"TOTAL_FRAMES", &General_Info::total_frames, "Bad TOTAL_FRAMES in //GENERAL of %s"},
    {"RERUNS", &General_Info::reruns, "Bad RERUNS in //GENERAL of %s"},
    {"OPT_MAPS", &General_Info::opt_maps, "Bad OPT_MAPS in //GENERAL of %s"},
};

// The whitespace of the "%s" conversion.
bool is_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The first whitespace-delimited word of a line, or "" when it has none.
std::string first_word(const std::string &line)
{
    size_t start = 0;
    while (start < line.size() && is_blank(static_cast<unsigned char>(line[start])))
        ++start;
    size_t end = start;
    while (end < line.size() && !is_blank(static_cast<unsigned char>(line[end])))
        ++end;
    return line.substr(start, end - start);
}

FILE *open_list(const char *path)
{
    FILE *stream = Open_Text_File(path, "r");
    if (!stream)
        Exit_Cannot_Open_Listed(path);
    return stream;
}

[[noreturn]] void exit_name_too_long(const std::string &name, const char *path)
{
    std::string shown = name.substr(0, NAME_SIZE - 1);
    for (char &c : shown)  // a binary file's bytes would garble the terminal
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    Exit_With_Error(Format_Text(NAME_TOO_LONG_TEXT, shown.c_str(), path).c_str());
}

// Skips white space; returns whether what follows begins a line (at_line_start: the stream
// stood at the start of one).
bool skip_blanks(FILE *stream, bool at_line_start)
{
    int c = std::getc(stream);
    for (; c != EOF && is_blank(c); c = std::getc(stream))
        at_line_start = c == '\n' || c == '\r';
    if (c != EOF)
        std::ungetc(c, stream);
    return at_line_start;
}

// //FILES ends before count names: at the end of the file, or where a line begins with "//"
// (the next section, which would otherwise be read as names and opened as files).
[[noreturn]] void exit_fewer_names(FILE *stream, const char *path, int found, int count)
{
    std::fclose(stream);
    Print_Cause_Line(Format_Text(FEWER_NAMES_TEXT, path, found, count).c_str());
    Exit_With_Message(NO_NAMES_TEXT, path);
}

// Other programs keep the names in fixed slots; a longer name is refused, never cut.
bool name_fits(const std::string &name)
{
    return name.size() <= NAME_SIZE - 1;
}

}  // namespace

int Read_List_Line(FILE *stream, std::string *line)
{
    line->clear();
    while (line->size() < LINE_SIZE - 1) {
        const int c = std::getc(stream);
        if (c == EOF)
            break;
        if (c == '\0')
            return 0;  // no list holds one: a binary file (or /dev/zero) ends here
        line->push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    // End of file is tested right after the read, so a last line without a line end is not used.
    if (std::feof(stream) || std::ferror(stream))
        return 0;
    return 1;
}

int Find_Section(const char *key, FILE *stream, const char *file_name, const List_Texts &texts)
{
    std::rewind(stream);
    std::string line;
    while (Read_List_Line(stream, &line))
        if (Begins_With_No_Case(line.c_str(), key))
            return 0;
    std::fclose(stream);
    Exit_With_Error_Format(texts.no_section, key, file_name);
}

const char *Find_After_Colon(const char *line)
{
    const char *colon = std::strchr(line, ':');
    if (!colon)
        Exit_With_Message(NO_COLON_TEXT, line);
    return colon + 1;
}

int Parse_List_Int(const char *text, int *value)
{
    char *end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 0);
    if (end == text)
        return LIST_NOT_A_NUMBER;
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return LIST_NOT_A_NUMBER;
    *value = static_cast<int>(parsed);
    return RESULT_OK;
}

int Read_List_Word(FILE *stream, std::string *word)
{
    word->clear();
    int c = std::getc(stream);
    while (c != EOF && is_blank(c))
        c = std::getc(stream);
    if (c == EOF)
        return 0;
    // One character past a name's slot is enough to refuse it; the rest is never read, so a
    // list naming a file without blanks (or one run of 300 MB) ends at once.
    while (c != EOF && !is_blank(c) && word->size() < NAME_SIZE) {
        word->push_back(static_cast<char>(c));
        c = std::getc(stream);
    }
    if (c != EOF)
        std::ungetc(c, stream);
    return 1;
}

int Is_Total_Maps_In_Range(int total_maps)
{
    return total_maps >= 2 && total_maps <= MAX_MAPS;
}

void Exit_Unless_Total_Maps_In_Range(int total_maps, const char *file_name)
{
    if (!Is_Total_Maps_In_Range(total_maps))
        Exit_With_Message(TOTAL_MAPS_RANGE_TEXT, file_name);
}

void Exit_Cannot_Open_Listed(const char *path)
{
    if (errno == ENOENT && path && path[0] != '/') {
        const std::string folder = Get_Current_Folder();
        Print_Cause_Line(Format_Text(NOT_IN_FOLDER_TEXT, path, folder.c_str()).c_str());
    }
    Exit_Cannot_Open(path);
}

// The list readers below close their file before any fatal end, so nothing is left open.

void Read_General(const char *path, General_Info *info, const List_Texts &texts)
{
    FILE *stream = open_list(path);
    Find_Section(GENERAL_MARKER, stream, path, texts);
    *info = General_Info();
    std::string line;
    for (;;) {
        if (!Read_List_Line(stream, &line)) {
            std::fclose(stream);
            Exit_With_Message(texts.general_unended, path);
        }
        const std::string word = first_word(line);
        if (word.empty())
            continue;
        for (const General_Key &k : GENERAL_KEYS) {
            if (!Begins_With_No_Case(word.c_str(), k.key))
                continue;
            const char *colon = std::strchr(line.c_str(), ':');
            if (!colon) {
                std::fclose(stream);
                Exit_With_Message(NO_COLON_TEXT, line.c_str());
            }
            if (Parse_List_Int(colon + 1, &(info->*k.field)) != RESULT_OK) {
                std::fclose(stream);
                Exit_With_Message(k.bad_text, path);
            }
        }
        if (line.compare(0, 2, "//") == 0)
            break;
    }
    std::fclose(stream);
}

void Read_File_Names(const char *path, int count, File_Name_Table *names, const List_Texts &texts)
{
    FILE *stream = open_list(path);
    Read_File_Names(stream, path, count, names, texts);
    std::fclose(stream);
}

void Read_File_Names(FILE *stream, const char *path, int count, File_Name_Table *names,
                     const List_Texts &texts)
{
    Find_Section(FILES_MARKER, stream, path, texts);
    File_Name_Table().swap(*names);
    // The table grows with the names read, so a huge count in a short list is refused as names
    // missing instead of allocated up front.
    bool allocated = count >= 0;
    try {
        if (allocated)
            names->reserve(static_cast<size_t>(std::min(count, NAME_TABLE_RESERVE)));
    } catch (const std::bad_alloc &) {
        allocated = false;
    }
    std::string name;
    bool at_line_start = true;  // just after the //FILES line
    for (int i = 0; allocated && i < count; ++i) {
        const bool line_start = skip_blanks(stream, at_line_start);
        at_line_start = false;
        if (!Read_List_Word(stream, &name) || (line_start && name.compare(0, 2, "//") == 0))
            exit_fewer_names(stream, path, i, count);
        if (!name_fits(name)) {
            std::fclose(stream);
            exit_name_too_long(name, path);
        }
        try {
            names->push_back(name);
        } catch (const std::bad_alloc &) {
            allocated = false;
        }
    }
    if (!allocated) {
        std::fclose(stream);
        Exit_With_Message(texts.no_name_block, path);
    }
}
