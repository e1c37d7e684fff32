// The model-map file writer.
//
// Owns the file's texts. Writes through the text-file layer (CR LF line ends) and replaces
// files only through Open_Replacement / Commit_Replacement.
#include "programs/common/modelmap_file.h"

#include "core/textfile.h"

namespace {

const char FILE_GENERAL[] = "//GENERAL\n";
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

}  // namespace

int Solution_Offset(int k)
{
    return k * (k - 1) / 2 - 1;
}

int Store_Map_Count(int total_maps)
{
    return total_maps < 2 ? 0 : Solution_Offset(total_maps + 1);
}

int Print_Model_Map_File(FILE *stream, const General_Info &keys, const File_Name_Table &names,
                         const float *store, int ch)
{
    bool ok = print_general(stream, keys);
    if (ok && keys.total_files > 0) {
        ok = std::fputs(FILE_FILES, stream) >= 0;
        for (size_t i = 0; ok && i < names.size(); ++i)
            ok = std::fprintf(stream, FILE_NAME, names[i].c_str()) >= 0;
    }
    ok = ok && std::fputs(FILE_MAPS, stream) >= 0;
    for (int k = 2; ok && k <= keys.total_maps; ++k) {
        ok = std::fprintf(stream, FILE_PROTOTYPES, k) >= 0;
        const float *map = store + (size_t)Solution_Offset(k) * ch;
        for (int d = 0; ok && d < k; ++d, map += ch) {
            for (int c = 0; ok && c < ch; ++c)
                ok = std::fprintf(stream, FILE_VALUE, map[c]) >= 0;
            ok = ok && std::fputs(FILE_MAP_END, stream) >= 0;
        }
    }
    return ok ? 0 : -1;
}

int Replace_Model_Map_File(const char *path, const General_Info &keys, const File_Name_Table &names,
                           const float *store, int ch)
{
    Replacement r;
    if (Open_Replacement(&r, path) != 0)
        return MODELMAP_CANNOT_OPEN;
    if (Print_Model_Map_File(r.stream, keys, names, store, ch) != 0) {
        Abandon_Replacement(&r);
        return MODELMAP_CANNOT_WRITE;
    }
    return Commit_Replacement(&r) ? MODELMAP_WRITTEN : MODELMAP_CANNOT_WRITE;
}
