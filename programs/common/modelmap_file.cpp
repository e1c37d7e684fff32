// The model-map file writer and the template list writer.
//
// Owns the files' texts and the ends of a run that may not or could not replace a file. Writes
// through the text-file layer (CR LF line ends) and replaces files only through its
// replacements (Open_Replacement, then Commit_Replacement or the caller's
// Commit_Replacements).
#include "programs/common/modelmap_file.h"

#include <cerrno>

#include "core/exits.h"
#include "core/textfile.h"

namespace {

const char FILE_GENERAL[] = "//GENERAL\n";
// Keys are cast to long for the "%li" conversions of TOTAL_FRAMES, TOTAL_MAPS and TOTAL_FILES.
const char FILE_TOTAL_FRAMES[] = "  TOTAL_FRAMES: %li\n";
const char FILE_TOTAL_MAPS[] = "  TOTAL_MAPS  : %li\n";
const char FILE_TOTAL_FILES[] = "  TOTAL_FILES : %li\n";
const char FILE_RERUNS[] = "  RERUNS      : %i\n";
const char FILE_OPT_MAPS[] = "  OPT_MAPS    : %i\n";
const char FILE_FILES[] = "\n//FILES\n";
const char FILE_NAME[] = "  %s\n";
const char FILE_MAPS[] = "\n//MAPS";
const char FILE_PROTOTYPES[] = "\n  PROTOTYPES: %i\n  ";
const char FILE_VALUE[] = "%5.3f ";
const char FILE_MAP_END[] = "\n  ";
const char SEVEN_VALUE[] = "%5.4f  ";
const char SEVEN_LINE_END_VALUE[] = "%5.4f\n";
const char SEVEN_MAP_END[] = "\n";
const int SEVEN_VALUES_A_LINE = 7;
const char LIST_INPUT_LIST[] = "  INPUT_LIST  : %s (%i files)\n";
const char LIST_MAPS[] = "\n//MAPS\n";

// Keys of 0 or less are left out, TOTAL_MAPS excepted, so a key that Read_General left at -1 stays
// absent when the file is rewritten. The && chain stops at the first failed write and returns
// false.
bool print_general(FILE *stream, const General_Info &keys)
{
    return std::fputs(FILE_GENERAL, stream) >= 0 &&
           (keys.total_frames <= 0 ||
            std::fprintf(stream, FILE_TOTAL_FRAMES, (long)keys.total_frames) >= 0) &&
           std::fprintf(stream, FILE_TOTAL_MAPS, (long)keys.total_maps) >= 0 &&
           (keys.total_files <= 0 ||
            std::fprintf(stream, FILE_TOTAL_FILES, (long)keys.total_files) >= 0) &&
           (keys.reruns <= 0 || std::fprintf(stream, FILE_RERUNS, keys.reruns) >= 0) &&
           (keys.opt_maps <= 0 || std::fprintf(stream, FILE_OPT_MAPS, keys.opt_maps) >= 0);
}

bool print_names(FILE *stream, const File_Name_Table &names)
{
    // The //FILES header is followed by each name on its own line, indented by two spaces; writing
    // stops at the first failure.
    bool ok = std::fputs(FILE_FILES, stream) >= 0;
    for (size_t i = 0; ok && i < names.size(); ++i)
        ok = std::fprintf(stream, FILE_NAME, names[i].c_str()) >= 0;
    return ok;
}

bool print_map(FILE *stream, const float *map, int ch, Map_Value_Layout layout)
{
    bool ok = true;
    // A line end follows every seventh value. With ch = 10, values 1 to 7 fill one line and 8 to
    // 10 the next, which SEVEN_MAP_END closes. With ch = 14, the fourteenth value already ends its
    // line and the map end adds an empty one.
    if (layout == VALUES_SEVEN_A_LINE) {
        for (int h = 0; ok && h < ch; ++h) {
            const bool line_end = (h + 1) % SEVEN_VALUES_A_LINE == 0;
            ok = std::fprintf(stream, line_end ? SEVEN_LINE_END_VALUE : SEVEN_VALUE, map[h]) >= 0;
        }
        return ok && std::fputs(SEVEN_MAP_END, stream) >= 0;
    }
    // The other layout puts each map on one line; the map end indents the next line by two spaces.
    for (int c = 0; ok && c < ch; ++c)
        ok = std::fprintf(stream, FILE_VALUE, map[c]) >= 0;
    return ok && std::fputs(FILE_MAP_END, stream) >= 0;
}

// The PROTOTYPES blocks of solutions 2 ... total_maps.
bool print_solutions(FILE *stream, int total_maps, const float *store, int ch,
                     Map_Value_Layout layout)
{
    bool ok = true;
    for (int k = 2; ok && k <= total_maps; ++k) {
        ok = std::fprintf(stream, FILE_PROTOTYPES, k) >= 0;
        // The store holds the solutions back to back, solution k being k maps of ch values: for k
        // = 2, 3 and 4 they start at maps 0, 2 and 5.
        const float *map = store + (size_t)Solution_Offset(k) * ch;
        for (int d = 0; ok && d < k; ++d, map += ch)
            ok = print_map(stream, map, ch, layout);
    }
    return ok;
}

// Writes a file into a replacement of path, complete and on the disk but not renamed yet:
// print(stream) returns RESULT_OK when every write succeeded. On failure nothing is left
// behind and errno tells why.
template <typename Print>
int write_replacement(Replacement *r, const char *path, Print print)
{
    // EACCES and EROFS become MODELMAP_NOT_WRITABLE, so that Exit_Unless_Replaced can explain the
    // refusal; every other open failure becomes RESULT_CANNOT_OPEN.
    if (Open_Replacement(r, path) != RESULT_OK) {  // it refuses a file this user may not write
        if (errno == EACCES || errno == EROFS)
            return MODELMAP_NOT_WRITABLE;
        return RESULT_CANNOT_OPEN;
    }
    if (print(r->stream) != RESULT_OK) {
        // The partly written replacement is dropped, so a failed write leaves path as it was.
        Abandon_Replacement(r);
        return RESULT_CANNOT_WRITE;
    }
    return Finish_Replacement(r);
}

// The same, renamed over path at once; with read, only while path is still that file.
template <typename Print>
int replace_file(const char *path, Print print, const File_Identity *read = nullptr)
{
    Replacement r;
    const int written = write_replacement(&r, path, print);
    if (written != RESULT_OK)
        return written;
    size_t failed = 0;
    // A single replacement is committed. REPLACEMENT_TARGET_CHANGED, reported when read no longer
    // names the file at path, becomes MODELMAP_TARGET_CHANGED; every other failure becomes
    // RESULT_CANNOT_WRITE.
    switch (Commit_Replacements(&r, 1, read, &failed)) {
    case RESULT_OK: return RESULT_OK;
    case REPLACEMENT_TARGET_CHANGED: return MODELMAP_TARGET_CHANGED;
    default: return RESULT_CANNOT_WRITE;
    }
}

}  // namespace

int Solution_Offset(int k)
{
    // This is the sum 2 + ... + (k - 1) of the sizes of the earlier solutions. For k = 5 it gives
    // 5 * 4 / 2 - 1 = 9 = 2 + 3 + 4.
    return k * (k - 1) / 2 - 1;
}

int Store_Map_Count(int total_maps)
{
    // This is the offset just past the last solution, that is 2 + ... + total_maps maps. For
    // total_maps 4 it gives 9, and below 2 it gives 0.
    return total_maps < 2 ? 0 : Solution_Offset(total_maps + 1);
}

int Print_Model_Map_File(FILE *stream, const General_Info &keys, const File_Name_Table &names,
                         const float *store, int ch, Map_Value_Layout layout)
{
    bool ok = print_general(stream, keys);
    // Names are written only when TOTAL_FILES is positive. The solutions written are 2 to
    // keys.total_maps, so store must hold Store_Map_Count(keys.total_maps) * ch values.
    if (ok && keys.total_files > 0)
        ok = print_names(stream, names);
    ok = ok && std::fputs(FILE_MAPS, stream) >= 0 &&
         print_solutions(stream, keys.total_maps, store, ch, layout);
    return ok ? RESULT_OK : RESULT_CANNOT_WRITE;
}

int Replace_Model_Map_File(const char *path, const General_Info &keys, const File_Name_Table &names,
                           const float *store, int ch, Map_Value_Layout layout,
                           const File_Identity *read)
{
    // With read given, the file is replaced only while path is still the file that was read.
    return replace_file(
        path,
        [&](FILE *stream) { return Print_Model_Map_File(stream, keys, names, store, ch, layout); },
        read);
}

int Write_Model_Map_Replacement(Replacement *r, const char *path, const General_Info &keys,
                                const File_Name_Table &names, const float *store, int ch,
                                Map_Value_Layout layout)
{
    // The replacement is left written but uncommitted, for the caller to commit together with
    // others.
    return write_replacement(r, path, [&](FILE *stream) {
        return Print_Model_Map_File(stream, keys, names, store, ch, layout);
    });
}

int Print_Template_List(FILE *stream, const char *list_name, const File_Name_Table &names,
                        int total_maps, const float *store, int ch)
{
    // TOTAL_FILES and the count after INPUT_LIST both come from names.size(), not from a key.
    const long files = (long)names.size();
    bool ok = std::fputs(FILE_GENERAL, stream) >= 0 &&
              std::fprintf(stream, LIST_INPUT_LIST, list_name, (int)files) >= 0 &&
              std::fprintf(stream, FILE_TOTAL_FILES, files) >= 0 &&
              std::fprintf(stream, FILE_TOTAL_MAPS, (long)total_maps) >= 0 &&
              print_names(stream, names) && std::fputs(LIST_MAPS, stream) >= 0 &&
              print_solutions(stream, total_maps, store, ch, VALUES_SEVEN_A_LINE);
    return ok ? RESULT_OK : RESULT_CANNOT_WRITE;
}

int Replace_Template_List(const char *list_name, const File_Name_Table &names, int total_maps,
                          const float *store, int ch)
{
    return replace_file(list_name, [&](FILE *stream) {
        return Print_Template_List(stream, list_name, names, total_maps, store, ch);
    });
}

int Write_Template_List_Replacement(Replacement *r, const char *list_name,
                                    const File_Name_Table &names, int total_maps,
                                    const float *store, int ch, File_Lock *new_lock)
{
    const int written = write_replacement(r, list_name, [&](FILE *stream) {
        return Print_Template_List(stream, list_name, names, total_maps, store, ch);
    });
    // The lock is taken only when the caller asks for one and a replacement was written to a
    // temporary path.
    if (written != RESULT_OK || !new_lock || r->temp_path.empty())
        return written;
    // FILE_LOCK_TRY takes the lock without waiting. If the lock is not taken, the replacement is
    // abandoned and the write counts as failed.
    if (Lock_File(new_lock, r->temp_path.c_str(), FILE_LOCK_EXCLUSIVE, FILE_LOCK_TRY) == RESULT_OK)
        return RESULT_OK;
    Abandon_Replacement(r);
    return RESULT_CANNOT_WRITE;
}

void Exit_Unless_Replaceable(const char *path)
{
    if (May_Replace_File(path))
        return;
    Print_Write_Refusal(path, errno);
    Exit_Cannot_Write(path);
}

void Exit_Unless_Replaced(int result, const char *path)
{
    // errno is kept before any further call can change it, so each exit reports the cause of the
    // failed replacement.
    const int cause = errno;
    switch (result) {
    case RESULT_OK: return;
    case RESULT_CANNOT_OPEN: Exit_Cannot_Open_For_Writing(path, cause);
    // Exit_Unless_Replaceable ends the run with the refusal when May_Replace_File says no.
    // Otherwise control falls through to the plain write failure with the kept cause.
    case MODELMAP_NOT_WRITABLE: Exit_Unless_Replaceable(path); [[fallthrough]];
    default: Exit_Cannot_Write(path, cause);
    }
}
