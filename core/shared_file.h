// Text files that several runs add to (ZOBE_S's result table, KELD's log), held under an
// exclusive lock while a run looks at them and appends: the layer under core/textfile's append
// pair (Open_Append, Commit_Append, Abandon_Append), which is what the writers use, the looks
// a writer takes between its open and its commit, and the look before any open at what an
// append would meet (Get_Append_Target).
//
// Open_Shared_File waits for the lock; Append_Shared_File writes bytes as given (the DOS form is
// core/textfile's) in one write where the text ends, and a failed one puts the file back as it
// was before it, which under the lock takes back exactly this run's change. Owns nothing beyond the open record and the
// tests' look seam; reports by results (core/result.h) and never prints.
#ifndef ZOBE_CORE_SHARED_FILE_H
#define ZOBE_CORE_SHARED_FILE_H

#include <string>

#include "core/result.h"

struct Shared_File {
    int fd = -1;
    std::string path;
    int created = 0;  // this open created the file
    // Where the text ends and an append writes, when the bytes after it are no text (a final
    // Ctrl-Z, set by core/textfile's Open_Append): the append writes over them, and a failed
    // one puts them back. -1: the end of the file.
    long long text_end = -1;
};

// Opens path for reading and appending, creating it when absent, and waits until no other run
// holds it. A path that was removed or replaced while this run waited is opened again, so the
// lock is always on the file the path names. A pipe is refused (EINVAL): what is written into it
// is not kept. RESULT_OK open and locked; RESULT_CANNOT_OPEN (errno set).
int Open_Shared_File(Shared_File *f, const char *path);

// The file's size in bytes; RESULT_CANNOT_READ when it cannot be told.
long long Shared_File_Size(const Shared_File *f);
// Where its text ends: text_end when set, else the size; RESULT_CANNOT_READ.
long long Shared_File_Text_End(const Shared_File *f);

enum {
    SHARED_FILE_LONG_LINE = RESULT_OWN_CAUSES  // the first line is longer than asked for
};
// The first line of text, as the readers of text files find it: the bytes before a CR, LF or
// Ctrl-Z (or the whole file when none comes), past a UTF-8 byte-order mark at the file's start
// and past lines of blanks (spaces and tabs) at most. RESULT_OK read; SHARED_FILE_LONG_LINE
// longer than max_length bytes (line holds the first max_length); RESULT_CANNOT_READ.
int Read_First_Line(const Shared_File *f, size_t max_length, std::string *line);

// 1 when the text is empty or its last byte ends a line (LF or a lone CR); 0 when text stands
// after the last line end; RESULT_CANNOT_READ when the file cannot be read.
int Ends_With_Line_End(const Shared_File *f);

// Appends the bytes as given where the text ends, in place of what follows it. RESULT_OK
// everything reached the file; RESULT_CANNOT_WRITE a write failed and the file is as it was
// before this call: cut back, and what followed the text put back (for a regular file; a device
// is left alone).
int Append_Shared_File(Shared_File *f, const std::string &bytes);

// What an append to path meets, told without opening or creating anything (a look must not
// end a pipe's reading, nor leave a file behind). The kinds, for an append this user may make:
enum {
    SHARED_FILE_ABSENT = 0,   // no file yet: the append creates it, in a folder that takes it
    SHARED_FILE_REGULAR = 1,  // a file
    SHARED_FILE_STREAM = 2    // a pipe or a character device: written in place, where nothing
                              // can be looked at or taken back
};
// The kind, or RESULT_CANNOT_OPEN (errno set) when the append cannot be made: a folder, a file
// or stream this user may not write, or no file and a folder that is missing or may not be
// written (a dangling symbolic link's target counts, as the append creates that).
int Get_Append_Target(const char *path);

// Test seam: seam(path) runs where a look has found a file at path and the next step counts on
// it (Get_Append_Target between its look at the file and at this user's right to write it;
// Open_Shared_File between a create that the file refused and the open of that file), so a test
// can remove the file there as a run that took back the file it made would. The product never
// sets one.
void Set_Look_Seam(void (*seam)(const char *path));  // nullptr: none

// Gives the lock back and closes the file.
void Close_Shared_File(Shared_File *f);
// The same, but a file that this open created and that is still empty is removed first, so a
// run that fails before it wrote anything leaves no file behind.
void Discard_Shared_File(Shared_File *f);

#endif
