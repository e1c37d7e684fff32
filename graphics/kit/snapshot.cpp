// The kit's snapshots: the screen as RGB, written as numbered PNG files into the folder that
// GRX20DRV "snap DIR" names.
//
// Owns the snapshot record below. A snapshot that cannot be written is skipped (the result is
// ""); nothing here ends the program.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/kit/kit_internal.h"

namespace {

const char *const SNAPSHOT_NAME = "%s/snap-%04d.png";

struct Kit_Snapshots {
    std::string folder;
    int number = 0;
    std::string path;  // the last snapshot's path, handed out by Take_Kit_Snapshot
};
Kit_Snapshots snapshots;

}  // namespace

void Set_Kit_Snapshot_Folder(const std::string &folder)
{
    snapshots.folder = folder;
}

void Reset_Kit_Snapshots()
{
    snapshots.number = 0;
}

void Convert_Screen_To_Rgb(std::vector<unsigned char> *rgb)
{
    Ensure_Kit();
    rgb->resize(kit_screen.pixels.size() * 3);
    unsigned char *out = rgb->data();
    for (unsigned char index : kit_screen.pixels) {
        std::memcpy(out, kit_screen.palette[index], 3);
        out += 3;
    }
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
    return ok ? 1 : 0;
}

const char *Take_Kit_Snapshot(int force)
{
    Ensure_Kit();
    snapshots.path.clear();
    if (snapshots.folder.empty() || (!force && !kit_screen.changed))
        return "";
    char path[4096 + 32];
    // continue after the snapshots already in the folder (an earlier program of a pipeline)
    do {
        ++snapshots.number;
        std::snprintf(path, sizeof path, SNAPSHOT_NAME, snapshots.folder.c_str(), snapshots.number);
    } while (Kit_File_Exists(path) && snapshots.number < 9999);
    if (!Write_Screen_Png(path))
        return "";
    kit_screen.changed = false;
    snapshots.path = path;
    return snapshots.path.c_str();
}
