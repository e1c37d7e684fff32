// Text files that several runs add to (ZOBE_S's result table, KELD's log): each run opens the
// file under an exclusive lock, looks at it, appends and, when a write fails, takes back what it
// wrote, all before another run may touch the file.
//
// Usage: Open_Shared_File (waits for the lock), the looks and Append_Shared_File as the caller
// needs them, then Close_Shared_File (or Discard_Shared_File). The text appended is written in
// the suite's DOS form (each LF as CR LF) in one write. A failed append cuts the file back to
// its size before that append, which under the lock is exactly this run's bytes. Owns nothing
// beyond the open record; reports by results and never prints.
#ifndef ZOBE_CORE_SHARED_FILE_H
#define ZOBE_CORE_SHARED_FILE_H

#include <string>

struct Shared_File {
    int fd = -1;
    std::string path;
    int created = 0;  // this open created the file
};

// Opens path for reading and appending, creating it when absent, and waits until no other run
// holds it. A path that was removed or replaced while this run waited is opened again, so the
// lock is always on the file the path names. 1 open and locked; 0 cannot be opened (errno set).
int Open_Shared_File(Shared_File *f, const char *path);

// The file's size in bytes; -1 when it cannot be told.
long long Shared_File_Size(const Shared_File *f);

// The first line: the bytes before the first CR, LF or Ctrl-Z, or the whole file when none
// comes. 1 read; 0 longer than max_length bytes (line holds the first max_length); -1 the file
// cannot be read.
int Read_First_Line(const Shared_File *f, size_t max_length, std::string *line);

// 1 when the file is empty or its last byte ends a line (LF or a lone CR); 0 when text stands
// after the last line end; -1 when the file cannot be read.
int Ends_With_Line_End(const Shared_File *f);

// Appends text (LF line ends, written as CR LF) at the end. 1 everything reached the file;
// -1 a write failed and the file was cut back to its size before this call (for a regular
// file; a device is left alone).
int Append_Shared_File(Shared_File *f, const std::string &text);

// Gives the lock back and closes the file.
void Close_Shared_File(Shared_File *f);
// The same, but a file that this open created and that is still empty is removed first, so a
// run that fails before it wrote anything leaves no file behind.
void Discard_Shared_File(Shared_File *f);

#endif
