// Text files in the suite's DOS form.
//
// Every file the suite reads or writes goes through these calls. Writing turns each line feed
// into CR LF; reading gives every line end (CR LF, LF, or a lone CR of old Mac files) as one
// line feed and ends the data at the first Ctrl-Z byte. The streams are
// ordinary FILE* (fprintf/fscanf work on them); close them with fclose, whose result tells
// whether every write reached the file. A file is written in one of three ways: a stream, a
// replacement (Open_Replacement, Commit_Replacement, Abandon_Replacement; several files as one
// with Commit_Replacements) or an append to a shared file (Open_Append, Commit_Append,
// Abandon_Append); the pairs leave the file as it was when anything fails. Only Open_Or_Die and
// Exit_Cannot_Open_For_Writing end the program; the rest report by results (core/result.h).
#ifndef ZOBE_CORE_TEXTFILE_H
#define ZOBE_CORE_TEXTFILE_H

#include <cstdio>
#include <string>

#include "core/result.h"
#include "core/shared_file.h"
#include "core/system.h"

// mode "r", "w" or "a"; nullptr on failure (errno set).
FILE *Open_Text_File(const char *path, const char *mode);
// The same, but a file that cannot be opened ends the program (Exit_Cannot_Open with the path).
FILE *Open_Or_Die(const char *path, const char *mode);

// Why a file may not be written, one line for every program, printed before the fatal message
// (Print_Cause_Line, core/exits.h); cause is the errno of the failed open or of the refusal
// (May_Replace_File), and 0 prints nothing. "<path> may not be written (<strerror(cause)>)";
// for a file that exists and may be written but in a folder that refuses the new file that
// replaces it, "The folder <folder> may not be written (<why>): <path> is replaced by a new
// file made there".
void Print_Write_Refusal(const char *path, int cause);
// The end of every failed open for writing (a replacement, an append, a stream opened "w" or
// "a"): that line, then Exit_Cannot_Open(path). Call it with errno as the open left it.
[[noreturn]] void Exit_Cannot_Open_For_Writing(const char *path, int cause);

// What a reading stream met where its data ended: a Ctrl-Z with more than white space (or more
// Ctrl-Z) after it, such as two DOS files joined with cat, whose second part is not read.
struct Text_Read_End {
    bool data_after_ctrl_z = false;
};
// Open_Text_File(path, "r") whose stream fills *end as it reads: at a Ctrl-Z it reads on to the
// first byte that tells, or to the end of the file. *end must outlive the stream.
FILE *Open_Text_File_Noting_End(const char *path, Text_Read_End *end);

// Replacing a file safely: the new content goes to a temporary file beside the target and is
// renamed over it only when every write and the close succeeded and the temporary is on the
// disk. Until then every exit (a fatal one, or a handled signal at any moment) removes the
// temporary file and the target stays as it was. The rename is made under the target's replace
// lock (core/system.h), so it never falls between another writer's look at the file and its
// rename. The replaced file is a new file: it keeps the old one's mode, and its owner and group
// as far as this user may give them, but another hard link to the old file keeps the old
// content. A target that is a symbolic link is followed: the file it names is replaced (its
// temporary beside it) and the link stays. A target that is a device or a pipe (/dev/null,
// /dev/full) is written in place, never replaced. A file this user may not write is refused
// (May_Replace_File). One thread at a time makes replacements. On failure errno tells why.
struct Replacement {
    std::string target;     // the file replaced: the path, or the file its links lead to
    std::string temp_path;  // "" when the target is written in place
    FILE *stream = nullptr;
    bool complete = false;  // Finish_Replacement succeeded: written, closed and on the disk
    int held_fd = -1;       // the caller's descriptor of the target, open for writing under its own
                            // File_Lock: Commit_Replacements takes the replace lock through it
};
// 1 when the file at path may be replaced by this user: this user may write it (or it does not
// exist) and may make and rename files in its folder. 0 when not (errno EACCES or EROFS); a
// file whose mode gives nobody write permission counts as read-only for root too, who could
// write it anyway. With refused_folder, a refusal for the folder's sake (the file itself may be
// written) puts the folder there: the path's folder as given, or the current one; else "".
int May_Replace_File(const char *path, std::string *refused_folder = nullptr);
// 1 when a replacement of path writes it in place: path names a pipe or a character device
// (through its links, /dev/fd/N included), which holds no file to keep, nor one to read first (a
// read would wait for a writer that never comes). Else 0.
int Is_Written_In_Place(const char *path);
// Opens the temporary file: RESULT_OK, or RESULT_CANNOT_OPEN when the target may not be
// replaced or the temporary cannot be created (errno says which).
int Open_Replacement(Replacement *r, const char *target);
// Flushes and closes the stream and puts the temporary on the disk, keeping it for the commit:
// RESULT_OK, or RESULT_CANNOT_WRITE (temporary removed, target untouched). A complete
// replacement holds no descriptor, so a run may complete many before it commits them.
int Finish_Replacement(Replacement *r);
// Finishes (when not done yet) and renames: RESULT_OK, or RESULT_CANNOT_WRITE on any failure
// (temporary removed, target untouched).
int Commit_Replacement(Replacement *r);
// Closes and removes the temporary file; the target is untouched.
void Abandon_Replacement(Replacement *r);

// Replacing several files as one (ZOBE_A's list and model-map files), or one that must still be
// the file looked at (ZOBE_I's list): each is opened and written as above, then
// Commit_Replacements finishes every one and takes every target's replace lock (each file once,
// in the order of their paths, so two such commits never wait for each other); under the locks
// each target with an identity in expected (Get_File_Identity before the caller first read it;
// size -1: none to check) must still be that file, and one taken where no file was (absent)
// must still have none there. Only then are the temporaries renamed, all with the exit signals
// held, so that no handled signal falls between two renames. Any failure before the renames
// removes every temporary and leaves every target as it was; only a rename that fails (the file
// system gone) or kill -9 between two renames can split them. expected may be nullptr.
// RESULT_OK; RESULT_CANNOT_WRITE (errno says why) or REPLACEMENT_TARGET_CHANGED, with *failed
// the index of the replacement concerned.
enum {
    REPLACEMENT_TARGET_CHANGED = RESULT_OWN_CAUSES  // a target is not the file read (gone, or
                                                    // one where none was)
};
int Commit_Replacements(Replacement *r, size_t count, const File_Identity *expected,
                        size_t *failed);
// Abandons every one of them.
void Abandon_Replacements(Replacement *r, size_t count);

// Appending to a file that several runs share (ZOBE_S's result table, KELD's log) so that a
// failure leaves it as it was. Open_Append opens the file, creating it when absent, and waits
// until it holds the file's lock, which it keeps until Commit_Append or Abandon_Append: the looks
// of core/shared_file between them (the size, the first line, the last line end) see the file
// as no other run changes it. Commit_Append writes the text in the DOS form in one write, so
// what must precede a row (a header) goes with it; when the write fails exactly this run's bytes
// are cut back, whatever other runs appended before. A file the open created that is still
// empty at the end (nothing appended, or the write failed) is removed, so a failed run leaves no
// file behind. Readers stop at a Ctrl-Z, so the text goes where they see it: a final Ctrl-Z
// (a DOS tool's, with nothing but white space and more Ctrl-Z after it) is the text's end
// (text_end), which the append writes over as a DOS append did, and a failed one puts it back;
// a file that goes on after a Ctrl-Z is refused, as nothing added at its end would be read.
// RESULT_OK; APPEND_DATA_AFTER_CTRL_Z; or RESULT_CANNOT_OPEN (errno set). Nothing is held
// after a failure.
enum {
    APPEND_DATA_AFTER_CTRL_Z = RESULT_OWN_CAUSES - 1  // Open_Append: data follow a Ctrl-Z
};
int Open_Append(Shared_File *f, const char *path);
// Appends text (LF line ends, written as CR LF; "" appends nothing) and lets the file go:
// RESULT_OK, or RESULT_CANNOT_WRITE (the file as it was, unless even the cut-back or the
// Ctrl-Z's return failed).
int Commit_Append(Shared_File *f, const std::string &text);
// Lets the file go without appending.
void Abandon_Append(Shared_File *f);

// Test seam: seam() runs just before each file is opened for writing (Open_Text_File with "w"
// or "a", Open_Replacement, Open_Append), so a test can fork a finished computation there and
// fail its writes at every byte without computing again. The product never sets one.
void Set_Write_Open_Seam(void (*seam)());  // nullptr: none
// Test seam: sync(fd) stands in for fsync of a replacement's temporary (0, or -1 with errno),
// so a test can fail the sync (EIO) or see that it is made. The product never sets one.
void Set_Sync_Seam(int (*sync)(int fd));  // nullptr: fsync
// Test seam: close(fd) stands in for the close of every file these calls write (a replacement's
// temporary, a stream opened with "w" or "a"): 0, or -1 with errno, having closed fd either way
// as close(2) does. A test can so fail the close as a full quota or NFS report a lost write
// only there. The product never sets one.
void Set_Close_Seam(int (*close)(int fd));  // nullptr: close
// Test seam: rename(from, to) stands in for the rename of a replacement's temporary over its
// target (0, or -1 with errno), so a test can fail a rename (EIO: the file system gone), which
// no permission can do for root. The product never sets one.
void Set_Rename_Seam(int (*rename)(const char *from, const char *to));  // nullptr: rename

#endif
