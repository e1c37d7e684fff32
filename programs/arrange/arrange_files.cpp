// ZOBE_A's files: solution blocks, whole model-map files, the template list.
//
// Owns ZOBE_A's texts of the list readers, the header scanner and the writers. Headers are
// found by the suite's one scanner (programs/common/prototypes.h) with ZOBE_A's cap of 20
// headers; the files are written by the one model-map writer (programs/common/modelmap_file.h).
#include "programs/arrange/arrange_files.h"

#include <cstdio>
#include <exception>

#include "core/exits.h"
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

const Prototype_Scan ARRANGE_PROTOTYPE_SCAN = {PROTOTYPE_LINES, ARRANGE_HEADER_LIMIT};
const Prototype_Texts ARRANGE_PROTOTYPE_TEXTS = {&ARRANGE_LIST_TEXTS, MAPS_MISSING,
                                                 BAD_PROTOTYPE_NUMBER, TOO_MANY_MAPS, MAPS_UNREAD};

// The writers' results as ZOBE_A's ends.
void end_unless_written(int result, const char *path)
{
    switch (result) {
    case RESULT_OK: return;
    case RESULT_CANNOT_OPEN: Exit_Cannot_Open(path);
    case MODELMAP_NOT_WRITABLE: Exit_Unless_Replaceable(path); [[fallthrough]];
    default: Exit_Cannot_Write(path);
    }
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

void Read_Arranged_File(const char *path, int nmax, int channels, Arranged_File *file)
{
    file->path = path;
    Read_General(path, &file->info, ARRANGE_LIST_TEXTS);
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

void Write_Template_List(const char *list_name, const File_Name_Table &names, int nmax,
                         const float *template_store, int channels, File_Lock *new_lock)
{
    end_unless_written(
        Replace_Template_List(list_name, names, nmax, template_store, channels, new_lock),
        list_name);
}

void Write_Arranged_File(const Arranged_File &file, int nmax, int channels)
{
    General_Info keys = file.info;
    keys.total_maps = nmax;
    end_unless_written(Replace_Model_Map_File(file.path.c_str(), keys, file.names,
                                              file.store.data(), channels, VALUES_SEVEN_A_LINE),
                       file.path.c_str());
}
