// The kit's snapshots: the screen as RGB, written as numbered PNG files into the folder that
// GRX20DRV "snap DIR" names (kit_screen's configuration), made (with its parents) when it is
// missing.
//
// Owns the snapshot record below. A snapshot that cannot be written is skipped (the result is
// ""), and the first failure is said once on standard error, naming the file and the cause;
// nothing here ends the program.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/kit/kit_internal.h"

namespace {

const char *const SNAPSHOT_NAME = "%s/snap-%04d.png";
const char *const SNAPSHOT_NOT_SAVED = "\tThe screen is not saved as %s: %s.\n";
const char *const CANNOT_BE_WRITTEN = "it cannot be written";  // a failure without errno

struct Kit_Snapshots {
    int number = 0;
    std::string path;            // the last snapshot's path, handed out by Take_Kit_Snapshot
    bool folder_ready = false;   // the folder exists (made here when it was missing)
    bool folder_failed = false;  // it cannot be made: no snapshot is tried again
    bool told_failure = false;   // a failure was said (once per configuration)
};
Kit_Snapshots snapshots;

// Makes the folder and every missing parent, as "mkdir -p" does. 0 with errno when a part
// cannot be made or is no folder.
bool make_folders(const std::string &folder)
{
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

const std::string &folder()
{
    return kit_screen.config.snap_folder;
}

// The next snapshot's path: numbered on after the snapshots already in the folder (an earlier
// program of a pipeline).
std::string next_snapshot_path()
{
    std::vector<char> path(folder().size() + 32);
    do {
        ++snapshots.number;
        std::snprintf(path.data(), path.size(), SNAPSHOT_NAME, folder().c_str(), snapshots.number);
    } while (access(path.data(), F_OK) == 0 && snapshots.number < 9999);
    return path.data();
}

void tell_failure(const std::string &path, int error)
{
    if (snapshots.told_failure)
        return;
    snapshots.told_failure = true;
    Start_Kit_Message();
    std::fprintf(stderr, SNAPSHOT_NOT_SAVED, path.c_str(),
                 error ? std::strerror(error) : CANNOT_BE_WRITTEN);
}

}  // namespace

void Reset_Kit_Snapshots()
{
    snapshots.number = 0;
    snapshots.told_failure = false;
    snapshots.folder_ready = snapshots.folder_failed = false;
}

int Prepare_Kit_Snapshots()
{
    if (folder().empty())
        return KIT_NO_FOLDER;
    if (snapshots.folder_failed)
        return KIT_CANNOT_WRITE;
    if (snapshots.folder_ready)
        return KIT_OK;
    if (!make_folders(folder())) {
        const int error = errno;
        snapshots.folder_failed = true;
        char first[32];
        std::snprintf(first, sizeof first, SNAPSHOT_NAME, "", snapshots.number + 1);
        tell_failure(folder() + first, error);
        return KIT_CANNOT_WRITE;
    }
    snapshots.folder_ready = true;
    return KIT_OK;
}

int Write_Screen_Png(const char *path)
{
    Ensure_Kit();
    std::vector<unsigned char> rgb;
    Convert_Screen_To_Rgb(&rgb);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)kit_screen.width;
    image.height = (png_uint_32)kit_screen.height;
    image.format = PNG_FORMAT_RGB;
    // a binary file: written directly, not through the text-file layer
    int ok = png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr);
    png_image_free(&image);
    return ok ? KIT_OK : KIT_CANNOT_WRITE;
}

const char *Take_Kit_Snapshot(int force)
{
    Ensure_Kit();
    snapshots.path.clear();
    if (folder().empty() || (!force && !kit_screen.changed) || Prepare_Kit_Snapshots() != KIT_OK)
        return "";
    const std::string path = next_snapshot_path();
    errno = 0;
    if (Write_Screen_Png(path.c_str()) != KIT_OK) {
        tell_failure(path, errno);
        return "";
    }
    kit_screen.changed = false;
    snapshots.path = path;
    return snapshots.path.c_str();
}
