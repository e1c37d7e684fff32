// System services: exit cleanups and signals, directory search, file existence, file locks, the
// clock, pauses, environment settings, the cores, threads across a fork, the open-file limit and
// the folder a program runs in, and the case-insensitive comparisons of the C library. The
// programs reach the platform only here.
//
// Owns the list of exit cleanups, the terminal hooks and the exit seam. The cleanups
// run on every exit path (fatal exits, Escape, normal return, terminating signals). The
// terminal's mode belongs to core/console, which hands its restore to this layer, so the
// console depends on the system and never the reverse. Nothing here fails loudly; lookups
// report by their results.
#ifndef ZOBE_CORE_SYSTEM_H
#define ZOBE_CORE_SYSTEM_H

#include <cstddef>
#include <string>
#include <vector>

#include "core/result.h"

// Installs the exit hooks: the cleanups at exit and on the terminating signals (SIGABRT
// included), the terminal restore on a crash, and SIGXFSZ ignored so that a write past the
// file-size limit fails (EFBIG) instead of killing the process. SIGPIPE is ignored too: standard
// output carries only status lines, so a reader that left early costs the run nothing but those
// lines. A descriptor 0, 1 or 2 that the program was started without is opened on /dev/null, so
// the first file the program opens cannot take its place (a closed input then reads as ended,
// and no message lands in a file being written). Idempotent; every program calls it at its start
// (through the banner), and the first Add_Exit_Cleanup installs the exit hooks too.
void Start_System_Services();

// Run before the process ends on every exit path (fatal exits, Escape, normal return):
// the kit closes its window, the writers remove unfinished temporary files. Last in, first run.
void Add_Exit_Cleanup(void (*fn)());
void Run_Exit_Cleanups();  // idempotent; also restores the terminal
// 1 while the cleanups run from a terminating signal: a cleanup may then only set flags (no
// locks, no waits), since the process ends right after them.
int In_Terminating_Signal();
// Holds the terminating signals the exit hooks handle, so that a step which creates, renames or
// removes a file and records that in a cleanup's state is done whole before a cleanup can run;
// a signal that arrives meanwhile is delivered at the release. Holds nest. They apply to the
// calling thread: the suite's worker threads take no signal at all (Block_Thread_Signals).
void Hold_Exit_Signals();
void Release_Exit_Signals();

// One end of the program at a time: every routine of core/exits that ends the program calls it
// first. The first thread that calls it goes on to end the process (again on that thread, a
// cleanup that ends the program, it returns too); any other thread that calls it afterwards
// ends only itself, so that the ending thread, which stops and waits for the computation's
// threads, is not kept waiting and nothing is said twice.
void Begin_Program_End();

// Ends the process with code; the caller has run the exit cleanups. Every end of a program
// other than the return from its main passes here (through core/exits). An end on another
// thread than the process's first (a worker's) flushes the streams and leaves at once, without
// the destructors of the program's records, which the first thread may still be using. Test
// seam: a fuzz harness sets a seam that takes the end instead (it must not return: it throws
// back to the harness, so one process reads input after input; the end is over for
// Begin_Program_End then); the product never sets one and exits.
[[noreturn]] void Leave_Process(int code);
void Set_Exit_Seam(void (*seam)(int code));  // nullptr: exit again

// Called by the console when it takes the terminal. restore puts the terminal back: after the
// cleanups on every Run_Exit_Cleanups (so at exit and on terminating signals too) and before
// the process stops on Ctrl-Z; resume takes it again when the stopped process continues.
void Set_Terminal_Hooks(void (*restore)(), void (*resume)());

int File_Exists(const char *path);

// Writes all n bytes to fd, going on after interrupted and partial writes. RESULT_OK, or
// RESULT_CANNOT_WRITE when a write failed (errno set; part of the bytes may have reached the file).
int Write_All(int fd, const void *bytes, size_t n);

// Directory search: bare names of the regular, non-hidden files in the pattern's folder whose
// names match its last component (DOS wildcards * and ?, case-insensitive, "*.*" matches
// every name), sorted by name.
std::vector<std::string> Find_Files(const std::string &pattern);
int Match_Wildcard(const char *pattern, const char *name);  // 1 on a match

// A value from the clock, for seeding.
unsigned Clock_Seed();

void Pause_Ms(int ms);

// 1 when GRAPHICS equals "ON" without regard to case (the whole value), else 0.
int Is_Graphics_Enabled();

// Text compared without regard to case in the C locale, as the suite's markers and keys are
// matched: 1 when text begins with prefix (over the prefix's whole length), else 0 ...
int Begins_With_No_Case(const char *text, const char *prefix);
// ... and 1 when the two texts are equal, else 0.
int Equals_No_Case(const char *a, const char *b);

// The folder the program runs in, or "" when it cannot be told (it was removed, or its path
// is longer than a megabyte). errno may change.
std::string Get_Current_Folder();

// The cores this process may run on (its affinity mask), at least 1.
int Count_Usable_Cores();

// The open-file limit: raises the soft limit to the hard one (as far as the system lets it) and
// returns the soft limit then in force, or -1 when there is none. For a program that must hold
// many files open at once (ZOBE_A while it puts its files in place).
long Raise_Open_File_Limit();
// The descriptors open in this process now.
int Count_Open_Descriptors();

// The calling thread takes no signal from now on: every signal goes to a thread that has not
// blocked it (the main thread, which runs the exit cleanups). For the worker threads of a
// computation.
void Block_Thread_Signals();

// For a module that keeps threads of its own between its calls: before_fork runs in the thread
// that forks, just before the fork, and ends those threads, so that the child (which would have
// only the forking thread, and locks and waits still counting the others) inherits none of
// them. Registered for the rest of the process.
void Add_Fork_Hook(void (*before_fork)());

// Locks on files that several runs read and write (a study list, a result table): advisory
// whole-file locks (flock) held by a descriptor of their own, so the program's other opens and
// closes of the file leave them alone; they end with Unlock_File or with the process. A run
// may hold one for as long as it works (ZOBE_A's list); the replace lock below is another kind.
struct File_Lock {
    int fd = -1;  // -1: nothing held
};
enum File_Lock_Mode { FILE_LOCK_SHARED, FILE_LOCK_EXCLUSIVE };  // readers share; a writer is alone
enum File_Lock_Wait { FILE_LOCK_TRY, FILE_LOCK_WAIT };
// The causes of a lock not taken, besides RESULT_CANNOT_OPEN (errno as the open left it).
enum {
    FILE_LOCK_BUSY = RESULT_OWN_CAUSES,  // FILE_LOCK_TRY: another process holds a conflicting lock
    FILE_LOCK_FAILED = RESULT_OWN_CAUSES - 1  // the file system refuses the lock (errno set)
};
// Locks the file at path: RESULT_OK, RESULT_CANNOT_OPEN or a cause above. FILE_LOCK_WAIT blocks
// until the other holders are gone. The lock holds the file that path names when it returns: a
// file replaced (renamed over) while the call waited is locked anew. The descriptor is open for
// reading only, but for an exclusive lock on a regular file this user may write for reading and
// writing, so that the holder can take the replace lock through it (Lock_Held_File_For_Replacing).
// *lock must hold nothing.
int Lock_File(File_Lock *lock, const char *path, File_Lock_Mode mode, File_Lock_Wait wait);
// Told once, with the path, when a FILE_LOCK_WAIT of Lock_File or Open_Locked_File, or
// Lock_For_Replacing, finds the file held by another run and starts to wait: so a run never
// stops without a word (the banner sets the programs' one line, core/exits). nullptr: nothing
// is told.
void Set_Lock_Wait_Notice(void (*notice)(const char *path));
// The same for a file the caller opens its own way: open_file(path, context) returns a
// descriptor or -1 (errno set), and is called again when the path was replaced or removed
// while this run waited. RESULT_OK with the locked descriptor in *fd, RESULT_CANNOT_OPEN or a
// cause above (FILE_LOCK_FAILED with EAGAIN when the path kept changing).
int Open_Locked_File(const char *path, int (*open_file)(const char *path, void *context),
                     void *context, File_Lock_Mode mode, File_Lock_Wait wait, int *fd);
void Unlock_File(File_Lock *lock);  // nothing held: nothing done

// The same lock on a descriptor the caller opened (the lock belongs to that open file: its last
// close ends it, and a second open of the file in this process waits like another run).
// A handled signal does not end a wait. RESULT_OK, FILE_LOCK_BUSY or FILE_LOCK_FAILED.
int Lock_Descriptor(int fd, File_Lock_Mode mode, File_Lock_Wait wait);
// Gives the lock back at once, also where a forked child still shares the open file.
void Unlock_Descriptor(int fd);
// 1 when both paths name one file (through links, or under two names); 0 otherwise, or when
// either cannot be looked at.
int Is_Same_File(const char *a, const char *b);
// 1 when path names the file open on fd (not removed or replaced since it was opened), else 0.
int Names_Open_File(const char *path, int fd);
// The path a chain of symbolic links leads to (as many links as the kernel follows), each
// relative link taken from its own folder: the file a writer of path writes, or, for a dangling
// link, the one it creates. path itself when it is no link.
std::string Follow_Links(const std::string &path);

// What a file is at one moment, to tell later whether it is still the file that was read: the
// file itself (device and inode, so a file replaced by another is told apart), its size and the
// time of its last change to the nanosecond (a file written in place); or that no file was there,
// so that one made later is told apart too.
struct File_Identity {
    unsigned long long device = 0, inode = 0;
    long long size = -1;  // -1: no identity of a file taken
    long long changed_s = 0;
    long changed_ns = 0;
    bool absent = false;  // taken where no file was
};
// RESULT_OK, or RESULT_CANNOT_OPEN when path cannot be looked at (errno set). *identity is always
// filled: on failure with an absent one when nothing is there (ENOENT), else with none.
int Get_File_Identity(const char *path, File_Identity *identity);
// 1 when both were taken of the same file, unchanged in between, or both where no file was;
// else 0.
int Same_File_Identity(const File_Identity &a, const File_Identity &b);

// The replace lock: taken by a writer only around its last look at a file and the rename that
// replaces it (core/textfile's commits), so that one writer's look and rename never interleave
// with another's: ZOBE_A sees every file still the one it read and renames, or sees the change.
// It is a lock of another kind than File_Lock's flock, a write lock of the open file (fcntl
// F_OFD_SETLKW over the whole file), which local file systems keep apart from flock locks: a
// run holding a file for its whole run (ZOBE_A on its list) never keeps another program from
// replacing that file. NFS counts the two as one kind: there another program waits for such a
// run, and the holder takes this lock through its own descriptor (Lock_Held_File_For_Replacing).
// Like Lock_File, it locks the file that path names when it returns (a file replaced while it
// waited is locked anew). A file system that keeps no such locks gives FILE_LOCK_FAILED.
struct Replace_Lock {
    int fd = -1;            // -1: nothing held
    bool borrowed = false;  // fd is the caller's (Lock_Held_File_For_Replacing): never closed here
};
// Waits for the lock, a wait told as Lock_File's is: RESULT_OK with the file's identity in
// *identity (when not nullptr); RESULT_CANNOT_OPEN (errno ENOENT: no file there to lock) or
// FILE_LOCK_FAILED (errno set). *lock must hold nothing.
int Lock_For_Replacing(Replace_Lock *lock, const char *path, File_Identity *identity);
// The same through a descriptor of the file that the caller holds open for writing (that of its
// exclusive File_Lock): a network file system (NFS) may count flock locks as locks of this kind,
// and there a lock through a second open of the file would wait for ever for the caller's own
// File_Lock. RESULT_OK with the identity of the file locked (the caller compares it with what
// the path names now), or FILE_LOCK_FAILED (errno set; EBADF: fd is not open for writing).
int Lock_Held_File_For_Replacing(Replace_Lock *lock, int fd, File_Identity *identity);
void Unlock_For_Replacing(Replace_Lock *lock);  // nothing held: nothing done

#endif
