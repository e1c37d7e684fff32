// ZOBE_A's files: solution blocks, whole model-map files, their replacement with the list.
//
// Owns ZOBE_A's texts of the list readers, the header scanner and the writers. Headers are
// found by the suite's one scanner (programs/common/prototypes.h) with ZOBE_A's cap of 20
// headers; the files are written by the one model-map writer (programs/common/modelmap_file.h).
#include "programs/arrange/arrange_files.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>

#include "core/exits.h"
#include "core/system.h"
#include "core/text_format.h"
#include "core/textfile.h"
#include "programs/common/modelmap_file.h"
#include "programs/common/prototypes.h"

const List_Texts ARRANGE_LIST_TEXTS = {
    "Cannot find section %s in file %s",
    "Cannot read //GENERAL section of %s",
    "Cannot allocate filenames of %s",
};

namespace {

const char NEGATIVE_MAPS[] = "Total number of maps incorrect in file %s";
const char MAPS_MISSING[] = "Cannot find maps in file %s";
const char BAD_PROTOTYPE_NUMBER[] = "Cannot read prototype number in %s";
const char TOO_MANY_MAPS[] = "To many maps in %s (MAX 20)";
const char MAPS_UNREAD[] = "Cannot read maps in %s";
const char MAP_TEMPLATE_LABEL[] = "Map template";
const char GENERAL_MARKER[] = "//GENERAL";
const char INPUT_LIST_KEY[] = "INPUT_LIST";

const Prototype_Scan ARRANGE_PROTOTYPE_SCAN = {PROTOTYPE_LINES, ARRANGE_HEADER_LIMIT};
const Prototype_Texts ARRANGE_PROTOTYPE_TEXTS = {&ARRANGE_LIST_TEXTS, MAPS_MISSING,
                                                 BAD_PROTOTYPE_NUMBER, TOO_MANY_MAPS, MAPS_UNREAD};

// Arranged as a model-map file, a template list would lose its INPUT_LIST line, and another
// study's would take this study's class order, no longer that of its own files; the list
// itself would be read as one more recording. The advice follows the form of the run: the
// one file named (zobe_a study.lst one.mmp), or a file of the list.
const char FILE_IS_THE_LIST[] =
    "%s is the list itself: name one of its model-map files to arrange it to the templates";
const char FILE_IS_A_TEMPLATE_LIST[] =
    "%s is a template list (it has INPUT_LIST), not a model-map file: name a model-map file to "
    "arrange it to the templates";
const char LISTED_FILE_IS_THE_LIST[] = "%s is the list itself: take it out of the list";
const char LISTED_FILE_IS_A_TEMPLATE_LIST[] =
    "%s is a template list (it has INPUT_LIST), not a model-map file: take it out of the list";

const char CHANGED_CAUSE[] = "%s was changed or removed by another program after ZOBE_A read it";
const char NOTHING_REWRITTEN[] =
    "No file is rewritten: run ZOBE_A again on the files as they are now";

// 1 when the //GENERAL section of the file carries INPUT_LIST, else 0. Ends the program when
// the file cannot be opened or has no //GENERAL.
int is_template_list(const char *path)
{
    FILE *stream = Open_Text_File(path, "r");
    if (!stream)
        Exit_Cannot_Open_Listed(path);
    Find_Section(GENERAL_MARKER, stream, path, ARRANGE_LIST_TEXTS);
    int found = 0;
    std::string line;
    while (!found && Read_List_Line(stream, &line) && line.compare(0, 2, "//") != 0) {
        const size_t word = line.find_first_not_of(" \t");
        found =
            word != std::string::npos && Begins_With_No_Case(line.c_str() + word, INPUT_LIST_KEY);
    }
    std::fclose(stream);
    return found;
}

}  // namespace

void Read_Prototype_Maps(const char *path, int n, int channels, float *destination)
{
    FILE *stream = Open_Text_File(path, "r");
    if (!stream)
        Exit_Cannot_Open_Listed(path);
    if (n < 0) {
        std::fclose(stream);
        Exit_With_Message(NEGATIVE_MAPS, path);
    }
    Seek_Prototype_Block(stream, path, n, ARRANGE_PROTOTYPE_SCAN, ARRANGE_PROTOTYPE_TEXTS);
    Read_Prototype_Block(stream, path, n, channels, destination, ARRANGE_PROTOTYPE_TEXTS);
    std::fclose(stream);
}

void Read_Arranged_File(const char *path, const char *list, int one_file, int nmax, int channels,
                        Arranged_File *file)
{
    file->path = path;
    // Taken before the first read: a change at any time after it shows at the rewrite, so the
    // looks below judge the file that would be replaced.
    if (Get_File_Identity(path, &file->identity) != RESULT_OK)
        file->identity = File_Identity();
    if (list && Is_Same_File(path, list))
        Exit_With_Message(one_file ? FILE_IS_THE_LIST : LISTED_FILE_IS_THE_LIST, path);
    Read_General(path, &file->info, ARRANGE_LIST_TEXTS);
    if (is_template_list(path))
        Exit_With_Message(one_file ? FILE_IS_A_TEMPLATE_LIST : LISTED_FILE_IS_A_TEMPLATE_LIST,
                          path);
    file->names.clear();
    if (file->info.total_files > 0)
        Read_File_Names(path, file->info.total_files, &file->names, ARRANGE_LIST_TEXTS);
    try {
        file->store.assign((size_t)Store_Map_Count(nmax) * channels, 0.0f);
    } catch (const std::exception &) {
        Exit_No_Memory_For(MAP_TEMPLATE_LABEL);
    }
    for (int n = 2; n <= nmax; ++n)
        Read_Prototype_Maps(path, n, channels,
                            file->store.data() + (size_t)Solution_Offset(n) * channels);
}

int Write_Arranged_File(const Arranged_File &file, int nmax, int channels, Replacement *r)
{
    General_Info keys = file.info;
    keys.total_maps = nmax;
    return Write_Model_Map_Replacement(r, file.path.c_str(), keys, file.names, file.store.data(),
                                       channels, VALUES_SEVEN_A_LINE);
}

void Replace_Arranged_Files(std::vector<Replacement> *written,
                            const std::vector<std::string> &paths,
                            const std::vector<File_Identity> &read)
{
    size_t failed = 0;
    const int result = Commit_Replacements(written->data(), written->size(), read.data(), &failed);
    if (result == RESULT_OK)
        return;
    const char *path = paths[failed].c_str();
    if (result == REPLACEMENT_TARGET_CHANGED) {
        Print_Cause_Line(Format_Text(CHANGED_CAUSE, path).c_str());
        Exit_With_Error(NOTHING_REWRITTEN);
    }
    Exit_Cannot_Write(path, errno);
}
