// Text files in the suite's DOS form.
//
// Every file the suite reads or writes goes through these calls. Writing turns each line feed
// into CR LF; reading gives every line end (CR LF, LF, or a lone CR of old Mac files) as one
// line feed and ends the data at the first Ctrl-Z byte. The streams are
// ordinary FILE* (fprintf/fscanf work on them); close them with fclose, whose result tells
// whether every write reached the file. Only Open_Or_Die ends the program on failure.
#ifndef ZOBE_CORE_TEXTFILE_H
#define ZOBE_CORE_TEXTFILE_H

#include <cstdio>
#include <string>

// mode "r", "w" or "a"; nullptr on failure (errno set).
FILE *Open_Text_File(const char *path, const char *mode);
// The same, but a file that cannot be opened ends the program (Exit_Cannot_Open with the path).
FILE *Open_Or_Die(const char *path, const char *mode);

// Appending text to a file (a log) so that a failure leaves it as it was: the text goes in one
// write under the file's lock (core/shared_file), and when the write fails exactly this call's
// bytes are cut back (a file this call created is removed), whatever other runs appended
// meanwhile. 1 appended; 0 the file cannot be opened; -1 the write failed (the file as it was,
// unless even the cut failed).
int Append_Text_File(const char *path, const std::string &text);

// Replacing a file safely: the new content goes to a temporary file beside the target and is
// renamed over it only when every write and the close succeeded. Until then every exit (a
// fatal one, or a handled signal at any moment) removes the temporary file and the target
// stays as it was. The replaced file keeps its mode, and its owner and group as far as this
// user may give them. A target that is a symbolic link is followed: the file it names is
// replaced (its temporary beside it) and the link stays. A target that is a device or a pipe
// (/dev/null, /dev/full) is written in place, never replaced. A file this user may not write
// is refused (May_Replace_File). One thread at a time makes replacements.
struct Replacement {
    std::string target;     // the file replaced: the path, or the file its links lead to
    std::string temp_path;  // "" when the target is written in place
    FILE *stream = nullptr;
};
// 1 when the file at path may be replaced by this user: it does not exist, or this user may
// write it. 0 when it exists and may not be written (errno EACCES or EROFS); a file whose mode
// gives nobody write permission counts as read-only for root too, who could write it anyway.
int May_Replace_File(const char *path);
// Opens the temporary file; returns 0 on success, -1 when the target may not be replaced or
// the temporary cannot be created (errno says which).
int Open_Replacement(Replacement *r, const char *target);
// Flushes, closes and renames; returns 1 on success, 0 on any failure (temporary removed).
int Commit_Replacement(Replacement *r);
// Closes and removes the temporary file; the target is untouched.
void Abandon_Replacement(Replacement *r);

// Test seam: seam() runs just before each file is opened for writing (Open_Text_File with "w"
// or "a", Open_Replacement, and through Run_Write_Open_Seam the shared files of
// core/shared_file), so a test can fork a finished computation there and fail its writes at
// every byte without computing again. The product never sets one.
void Set_Write_Open_Seam(void (*seam)());  // nullptr: none
void Run_Write_Open_Seam();

#endif
