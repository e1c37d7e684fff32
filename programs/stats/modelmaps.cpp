// ZOBE_S's reader of a model-map file and the unit-GFP scaling of its model maps.
//
// Fills stats_state (stats_state.h): total_files, total_maps, file_names and model_maps, read
// with its channel count. The //GENERAL keys are found by the line rules of the list files;
// the names and the map values are read as whitespace tokens. Owns ZOBE_S's texts of the list
// readers. Every failure ends the program with the path in its message (status 1), the
// reader's stream closed first.
// The PROTOTYPES headers are found by the suite's one scanner (programs/common/prototypes.h).
#include "programs/stats/modelmaps.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "core/exits.h"
#include "core/mapstats.h"
#include "core/system.h"
#include "core/textfile.h"
#include "programs/common/prototypes.h"
#include "programs/stats/stats_state.h"

namespace {

const List_Texts STATS_LIST_TEXTS = {
    "Cannot find section %s in %s",
    "Cannot read //GENERAL in file %s",
    "Cannot allocate filenames of %s",
};
const char BAD_TOTAL_FILES[] = "Bad TOTAL_FILES in //GENERAL of file %s";
const char BAD_TOTAL_MAPS[] = "Bad TOTAL_MAPS in //GENERAL of file %s";
const char TOO_FEW_FILES[] = "TOTAL_FILES below 1 in //GENERAL of file %s";
const char TOO_MANY_MAPS[] = "TOTAL_MAPS above 21 in //GENERAL of file %s";
const char MAPS_MISSING[] = "Cannot read MAPS of %s";
const char BAD_PROTOTYPE_NUMBER[] = "Cannot read prototype number in %s";
const char MAPS_UNREAD[] = "Cannot read maps in %s";
const char MAP_ARRAY_LABEL[] = "Map array";
// Every header of //MAPS is looked at, however many there are.
const Prototype_Scan STATS_PROTOTYPE_SCAN = {PROTOTYPE_LINES, 0};
const Prototype_Texts STATS_PROTOTYPE_TEXTS = {&STATS_LIST_TEXTS, MAPS_MISSING,
                                               BAD_PROTOTYPE_NUMBER, nullptr, MAPS_UNREAD};

static_assert(MAX_SOLUTION_SIZE == 21, "TOO_MANY_MAPS names the largest solution size");

// The first whitespace-delimited word of a line; empty when the line has none.
std::string first_word(const std::string &line)
{
    size_t start = line.find_first_not_of(" \t\r\n\v\f");
    if (start == std::string::npos)
        return std::string();
    size_t end = line.find_first_of(" \t\r\n\v\f", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The word begins with key, compared without regard to case over the key's length.
bool begins_with_key(const std::string &word, const char *key)
{
    return Begins_With_No_Case(word.c_str(), key) != 0;
}

// Every fatal end closes the reader's stream first: nothing is left open (a leak under the
// sanitizers, and a descriptor per input for a fuzz harness that takes the end back).
[[noreturn]] void close_and_exit(FILE *stream, const char *format, const char *path)
{
    std::fclose(stream);
    Exit_With_Message(format, path);
}

// The value behind the line's colon; a line without a colon or a missing number ends the
// program (bad_key).
int read_key_value(FILE *stream, const std::string &line, const char *bad_key, const char *path)
{
    if (std::strchr(line.c_str(), ':') == nullptr) {
        std::fclose(stream);
        Find_After_Colon(line.c_str());  // the line has none: ends with the colon message
    }
    int value = 0;
    if (Parse_List_Int(Find_After_Colon(line.c_str()), &value) != RESULT_OK)
        close_and_exit(stream, bad_key, path);
    return value;
}

// TOTAL_FILES and TOTAL_MAPS, scanned line by line from //GENERAL on until both have been seen;
// the scan runs on through the later sections when one of them is missing.
void read_general_keys(FILE *stream, const char *path)
{
    Find_Section("//GENERAL", stream, path, STATS_LIST_TEXTS);
    bool files_seen = false;
    bool maps_seen = false;
    std::string line;
    while (!(files_seen && maps_seen)) {
        if (!Read_List_Line(stream, &line))
            close_and_exit(stream, STATS_LIST_TEXTS.general_unended, path);
        std::string word = first_word(line);
        if (word.empty())
            continue;
        if (begins_with_key(word, "TOTAL_FILES")) {
            files_seen = true;
            stats_state.total_files = read_key_value(stream, line, BAD_TOTAL_FILES, path);
        }
        if (begins_with_key(word, "TOTAL_MAPS")) {
            maps_seen = true;
            stats_state.total_maps = read_key_value(stream, line, BAD_TOTAL_MAPS, path);
        }
    }
    // Refused here, before anything is sized by them: no file to analyse, or more solutions
    // than the table holds.
    if (stats_state.total_files < 1)
        close_and_exit(stream, TOO_FEW_FILES, path);
    if (stats_state.total_maps > MAX_SOLUTION_SIZE)
        close_and_exit(stream, TOO_MANY_MAPS, path);
}

void read_solution(FILE *stream, const char *path, int k)
{
    Seek_Prototype_Block(stream, path, k, STATS_PROTOTYPE_SCAN, STATS_PROTOTYPE_TEXTS);
    Map_Array &maps = stats_state.model_maps[k - 2];
    try {
        maps.assign(static_cast<size_t>(k) * stats_state.channels, 0.0f);
    } catch (const std::exception &) {
        std::fclose(stream);
        Exit_No_Memory_For(MAP_ARRAY_LABEL);
    }
    Read_Prototype_Block(stream, path, k, stats_state.channels, maps.data(), STATS_PROTOTYPE_TEXTS);
}

}  // namespace

void Read_Model_Map_File(const char *path)
{
    for (Map_Array &entry : stats_state.model_maps)
        Map_Array().swap(entry);

    // One open for every section: a file replaced meanwhile (ZOBE_A rewriting it) is read
    // whole from the version first opened.
    FILE *stream = Open_Text_File(path, "r");
    if (stream == nullptr)
        Exit_Cannot_Open(path);
    read_general_keys(stream, path);
    // Refuses a name too long for its slot.
    Read_File_Names(stream, path, stats_state.total_files, &stats_state.file_names,
                    STATS_LIST_TEXTS);
    for (int k = 2; k <= stats_state.total_maps; k++)
        read_solution(stream, path, k);
    std::fclose(stream);
}

void Scale_Model_Maps()
{
    const int channels = stats_state.channels;
    for (int k = 2; k <= stats_state.total_maps; k++) {
        Map_Array &entry = stats_state.model_maps[k - 2];
        if (entry.size() < static_cast<size_t>(k) * channels)  // a solution that was not read
            continue;
        float *maps = entry.data();
        for (int j = 0; j < k; j++) {
            float *map = maps + j * channels;
            float gfp = Compute_Global_Field_Power(map, channels);
            // A flat map has no unit-GFP form; dividing would turn it into NaN.
            if (!(gfp > 0.0f) || !std::isfinite(gfp))
                continue;
            for (int c = 0; c < channels; c++)
                map[c] /= gfp;
        }
    }
}
