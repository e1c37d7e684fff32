// Text files in the suite's DOS form, safe replacement of a file (or of several as one) and the
// safe append to a shared one.
//
// A text stream is a stdio cookie stream over a file descriptor: writes turn LF into CR LF,
// reads hand every line end (CR LF, LF or a lone CR) out as LF and end at the first Ctrl-Z.
// Write failures are returned to stdio, so they show in ferror and in the result of fclose. The
// append pair puts the same DOS form over the locked file of core/shared_file: CR LF, and the
// text before a final Ctrl-Z.
// Owns the table of unfinished replacement temporaries, which an exit cleanup removes (also
// from a signal handler), the tests' write, sync, close and rename seams, and the line that says
// why a file may not be written. Only Open_Or_Die and Exit_Cannot_Open_For_Writing end the
// program; the rest report by their results.
#include "core/textfile.h"

#include "core/exits.h"
#include "core/system.h"
#include "core/text_format.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char CTRL_Z = 0x1A;
const size_t RAW_CHUNK = 65536;
const char NOT_WRITABLE_CAUSE[] = "%s may not be written (%s)";
const char FOLDER_NOT_WRITABLE_CAUSE[] =
    "The folder %s may not be written (%s): %s is replaced by a new file made there";

struct Text_Cookie {
    int fd = -1;
    bool writing = false;
    bool ended = false;     // Ctrl-Z or end of file seen
    bool after_cr = false;  // the last byte read was a CR: a LF right after it is its line end
    off_t position = 0;     // logical position: bytes delivered or accepted
    Text_Read_End *end_note = nullptr;  // told what follows a Ctrl-Z, when asked
};

// Padding after a Ctrl-Z (line ends, blanks, more Ctrl-Z) is no data.
bool is_padding(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == CTRL_Z;
}

// Whether bytes other than padding follow a Ctrl-Z: the rest of the chunk it stood in, then
// the rest of the file as far as it takes to tell. A read error tells nothing.
bool data_after_ctrl_z(int fd, const char *rest, size_t size)
{
    char raw[4096];
    for (;;) {
        for (size_t i = 0; i < size; ++i)
            if (!is_padding(rest[i]))
                return true;
        ssize_t n = read(fd, raw, sizeof raw);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        rest = raw;
        size = (size_t)n;
    }
}

// Reads raw bytes and hands out the logical text: each line end as one LF, nothing from Ctrl-Z
// on. A CR gives its LF at once, so a CR LF split between two reads is still one line end.
ssize_t text_read(void *c, char *buf, size_t size)
{
    Text_Cookie *t = (Text_Cookie *)c;
    size_t out = 0;
    char raw[RAW_CHUNK];
    while (out == 0 && !t->ended && size > 0) {
        size_t want = std::min(size, sizeof raw);
        ssize_t n = read(t->fd, raw, want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0) {
            t->ended = true;
            break;
        }
        const void *ctrl_z = std::memchr(raw, CTRL_Z, (size_t)n);
        if (ctrl_z) {
            const ssize_t read_bytes = n;
            n = (const char *)ctrl_z - raw;
            t->ended = true;
            if (t->end_note && data_after_ctrl_z(t->fd, raw + n + 1, (size_t)(read_bytes - n - 1)))
                t->end_note->data_after_ctrl_z = true;
        }
        // Runs between CRs are copied whole; each CR, with the LF that may follow it (in this
        // chunk or at the start of the next), gives one LF.
        size_t i = 0;
        const size_t count = (size_t)n;
        if (t->after_cr && count > 0 && raw[0] == '\n')
            i = 1;
        t->after_cr = false;
        while (i < count) {
            const void *cr = std::memchr(raw + i, '\r', count - i);
            const size_t stop = cr ? (size_t)((const char *)cr - raw) : count;
            std::memcpy(buf + out, raw + i, stop - i);
            out += stop - i;
            if (!cr)
                break;
            buf[out++] = '\n';
            i = stop + 1;
            if (i == count)
                t->after_cr = true;
            else if (raw[i] == '\n')
                ++i;
        }
    }
    t->position += (off_t)out;
    return (ssize_t)out;
}

// The bytes of text in the DOS form: every LF as CR LF.
std::string with_dos_line_ends(const char *text, size_t size)
{
    std::string out;
    out.reserve(size + size / 8 + 2);
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == '\n')
            out += '\r';
        out += text[i];
    }
    return out;
}

// stdio counts a short result as an error: 0 on failure, with errno set by write.
ssize_t text_write(void *c, const char *buf, size_t size)
{
    Text_Cookie *t = (Text_Cookie *)c;
    const std::string out = with_dos_line_ends(buf, size);
    if (Write_All(t->fd, out.data(), out.size()) != RESULT_OK)
        return 0;
    t->position += (off_t)size;
    return (ssize_t)size;
}

// Reading streams may seek anywhere in the logical text (by reading it again from the start);
// writing streams only report their position.
int text_seek(void *c, off64_t *offset, int whence)
{
    Text_Cookie *t = (Text_Cookie *)c;
    if (whence == SEEK_CUR && *offset == 0) {
        *offset = t->position;
        return 0;
    }
    if (t->writing) {
        errno = EINVAL;
        return -1;
    }
    off64_t target;
    char scratch[RAW_CHUNK];
    if (whence == SEEK_SET)
        target = *offset;
    else if (whence == SEEK_CUR)
        target = t->position + *offset;
    else if (whence == SEEK_END) {
        while (!t->ended)
            if (text_read(c, scratch, sizeof scratch) < 0)
                return -1;
        target = t->position + *offset;
    } else {
        errno = EINVAL;
        return -1;
    }
    if (target < 0) {
        errno = EINVAL;
        return -1;
    }
    if (target < t->position) {
        if (lseek(t->fd, 0, SEEK_SET) < 0)
            return -1;
        t->position = 0;
        t->ended = false;
        t->after_cr = false;
    }
    while (t->position < target && !t->ended) {
        size_t want = (size_t)std::min<off64_t>(target - t->position, sizeof scratch);
        if (text_read(c, scratch, want) < 0)
            return -1;
    }
    *offset = t->position;
    return 0;
}

int (*close_seam)(int fd) = nullptr;

// A file written may report a lost write only at its close (a full quota, NFS): the result
// reaches fclose, and errno stays the close's.
int text_close(void *c)
{
    Text_Cookie *t = (Text_Cookie *)c;
    const int r = t->writing && close_seam ? close_seam(t->fd) : close(t->fd);
    const int cause = errno;
    delete t;
    errno = cause;
    return r == 0 ? 0 : -1;
}

FILE *open_text_fd(int fd, bool writing, Text_Read_End *end_note = nullptr)
{
    Text_Cookie *t = new Text_Cookie;
    t->fd = fd;
    t->writing = writing;
    t->end_note = end_note;
    cookie_io_functions_t io{};
    io.read = writing ? nullptr : text_read;
    io.write = writing ? text_write : nullptr;
    io.seek = text_seek;
    io.close = text_close;
    FILE *f = fopencookie(t, writing ? "w" : "r", io);
    if (!f) {
        close(fd);
        delete t;
    }
    return f;
}

void (*write_open_seam)() = nullptr;

void run_write_open_seam()
{
    if (write_open_seam)
        write_open_seam();
}

// Temporaries of unfinished replacements, removed by the exit cleanup. The cleanup can run from
// a signal handler at any moment, so the table changes only under held signals (it grows there
// and never shrinks), a slot's path is set before its file is created and marked live (held)
// once the file exists, and a slot is freed only after the file is renamed or removed.
// Replacements are made by one thread at a time.
struct Temporary_Slot {
    volatile sig_atomic_t live = 0;  // the file at path exists and is this run's
    bool taken = false;              // filled by an Open_Replacement, live or not
    std::string path;
};
std::vector<Temporary_Slot> temporaries;
bool temporaries_cleanup_added = false;

// Async-signal-safe: unlink and flags only.
void remove_temporaries()
{
    for (Temporary_Slot &slot : temporaries) {
        if (slot.live) {
            unlink(slot.path.c_str());
            slot.live = 0;
        }
    }
}

// A free slot holding temp_template: its index.
size_t take_slot(const std::string &temp_template)
{
    Hold_Exit_Signals();
    size_t i = 0;
    while (i < temporaries.size() && temporaries[i].taken)
        ++i;
    if (i == temporaries.size())
        temporaries.emplace_back();
    temporaries[i].taken = true;
    temporaries[i].path = temp_template;
    Release_Exit_Signals();
    return i;
}

Temporary_Slot *find_slot(const std::string &path)
{
    for (Temporary_Slot &slot : temporaries)
        if (slot.taken && path == slot.path)
            return &slot;
    return nullptr;
}

// Runs step (a rename or an unlink of the temporary) and forgets the temporary in one held
// stretch, so that no signal finds the slot pointing at a name that is gone or reused.
template <typename Step>
bool settle_temporary(const std::string &path, Step step)
{
    Hold_Exit_Signals();
    const bool ok = step();
    const int saved = errno;
    if (Temporary_Slot *slot = find_slot(path)) {
        slot->live = 0;
        slot->taken = false;
    }
    Release_Exit_Signals();
    errno = saved;
    return ok;
}

void remove_temporary(Replacement *r)
{
    if (r->temp_path.empty())
        return;
    const int saved = errno;
    settle_temporary(r->temp_path, [&] { return unlink(r->temp_path.c_str()) == 0; });
    r->temp_path.clear();
    errno = saved;
}

// The mode of a file that did not exist: as open(2) would create it.
mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The replaced file's owner and group stay (root replacing another user's file); a user who
// may not give a file away keeps at least its group when a member of it, else the new file is
// this user's.
void keep_owner(int fd, const struct stat &st)
{
    if ((st.st_uid == geteuid() && st.st_gid == getegid()) || fchown(fd, st.st_uid, st.st_gid) == 0)
        return;
    const int group_kept = fchown(fd, (uid_t)-1, st.st_gid);
    (void)group_kept;
}

int (*sync_seam)(int fd) = nullptr;

bool sync_to_disk(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const int synced = sync_seam ? sync_seam(fd) : fsync(fd);
    const bool ok = synced == 0 || errno == EINVAL;  // EINVAL: a file that cannot be synced
    const int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

// The order in which a commit locks its targets: by their full paths, which a replacement
// does not change (an inode number does).
std::string lock_order_key(const std::string &target)
{
    char *full = realpath(target.c_str(), nullptr);
    if (!full)
        return target;
    std::string key = full;
    std::free(full);
    return key;
}

// A lock the file system does not keep: the rename goes on without it, as it must on a file
// system that has none.
bool lock_not_kept(int cause)
{
    return cause == ENOLCK || cause == EINVAL || cause == EOPNOTSUPP;
}

struct Held_Lock {
    Replace_Lock lock;
    File_Identity identity;
};

// Takes the replace lock of every target renamed over (each file once) into *held and checks
// the expected identities: RESULT_OK, or a failure of Commit_Replacements with *at its index.
int lock_targets(const Replacement *r, size_t count, const File_Identity *expected,
                 std::vector<Held_Lock> *held, size_t *at)
{
    std::vector<std::pair<std::string, size_t>> order;
    for (size_t i = 0; i < count; ++i)
        if (!r[i].temp_path.empty())
            order.emplace_back(lock_order_key(r[i].target), i);
    std::sort(order.begin(), order.end());
    for (const auto &entry : order) {
        const size_t i = entry.second;
        const char *target = r[i].target.c_str();
        *at = i;
        File_Identity now;
        // A file already held under another name: a second lock of it would wait for this run.
        bool locked_here = false;
        if (Get_File_Identity(target, &now) == RESULT_OK)
            for (const Held_Lock &h : *held)
                locked_here = locked_here ||
                              (h.identity.device == now.device && h.identity.inode == now.inode);
        if (!locked_here) {
            Held_Lock h;
            const bool through_held =
                r[i].held_fd >= 0 &&
                Lock_Held_File_For_Replacing(&h.lock, r[i].held_fd, &h.identity) == RESULT_OK;
            const int result =
                through_held ? RESULT_OK : Lock_For_Replacing(&h.lock, target, &h.identity);
            if (result == RESULT_OK) {
                held->push_back(h);
                now = h.identity;
                // The caller's descriptor holds the file it opened, which need not be the one
                // the path names now (a failed look leaves none, or an absent one).
                if (through_held)
                    Get_File_Identity(target, &now);
            } else if (result == RESULT_CANNOT_OPEN && errno == ENOENT) {
                now = File_Identity();  // nothing there
                now.absent = true;
            } else if (result == FILE_LOCK_FAILED && lock_not_kept(errno)) {
                Get_File_Identity(target, &now);
            } else {
                return RESULT_CANNOT_WRITE;
            }
        }
        const bool to_check = expected && (expected[i].size >= 0 || expected[i].absent);
        if (to_check && !Same_File_Identity(expected[i], now))
            return REPLACEMENT_TARGET_CHANGED;
    }
    return RESULT_OK;
}

int (*rename_seam)(const char *from, const char *to) = nullptr;

// Renames every temporary over its target with the exit signals held throughout: RESULT_OK,
// or RESULT_CANNOT_WRITE with *at the one that failed (its temporary removed; those before it
// are renamed, those after it are left to the caller).
int rename_all(Replacement *r, size_t count, size_t *at)
{
    int result = RESULT_OK;
    Hold_Exit_Signals();
    for (size_t i = 0; i < count && result == RESULT_OK; ++i) {
        r[i].complete = false;
        if (r[i].temp_path.empty())
            continue;
        const std::string temp = r[i].temp_path;
        r[i].temp_path.clear();
        const bool renamed = settle_temporary(temp, [&] {
            const int renamed_now = rename_seam ? rename_seam(temp.c_str(), r[i].target.c_str())
                                                : rename(temp.c_str(), r[i].target.c_str());
            if (renamed_now == 0)
                return true;
            const int cause = errno;
            unlink(temp.c_str());
            errno = cause;
            return false;
        });
        if (!renamed) {
            *at = i;
            result = RESULT_CANNOT_WRITE;
        }
    }
    const int saved = errno;
    Release_Exit_Signals();
    errno = saved;
    return result;
}

// Where the text of a shared file ends for its readers, at its first Ctrl-Z: RESULT_OK with
// *ctrl_z its offset when only padding follows it (a final Ctrl-Z), or -1 when there is none;
// APPEND_DATA_AFTER_CTRL_Z when data follow it; RESULT_CANNOT_READ. A device is not read (it
// may never end: /dev/zero).
int find_final_ctrl_z(int fd, long long *ctrl_z)
{
    *ctrl_z = -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return RESULT_CANNOT_READ;
    char chunk[RAW_CHUNK];
    long long at = 0;
    for (;;) {
        const ssize_t n = pread(fd, chunk, sizeof chunk, (off_t)at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return RESULT_CANNOT_READ;
        if (n == 0)
            return RESULT_OK;
        size_t i = 0;
        if (*ctrl_z < 0) {
            const void *found = std::memchr(chunk, CTRL_Z, (size_t)n);
            if (found) {
                i = (size_t)((const char *)found - chunk);
                *ctrl_z = at + (long long)i;
                ++i;
            } else {
                i = (size_t)n;
            }
        }
        for (; i < (size_t)n; ++i)
            if (!is_padding(chunk[i]))
                return APPEND_DATA_AFTER_CTRL_Z;
        at += n;
    }
}

// Open_Text_File, with the note of a reading stream's end when end is given.
FILE *open_text_file(const char *path, const char *mode, Text_Read_End *end)
{
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    int flags;
    bool writing = true;
    switch (mode[0]) {
    case 'r':
        flags = O_RDONLY;
        writing = false;
        break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
    }
    if (writing)
        run_write_open_seam();
    for (const char *m = mode + 1; *m; ++m) {
        if (*m != 'b' && *m != 't') {
            errno = EINVAL;
            return nullptr;
        }
    }
    int fd = open(path, flags | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    if (!writing) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            close(fd);
            errno = EISDIR;
            return nullptr;
        }
    }
    return open_text_fd(fd, writing, writing ? nullptr : end);
}

// A pipe or a character device, looked at through every link of path (the kernel's own too: a
// /dev/fd name of a pipe is a link to no path), *st filled.
bool written_in_place(const char *path, struct stat *st)
{
    return stat(path, st) == 0 && (S_ISCHR(st->st_mode) || S_ISFIFO(st->st_mode));
}

// 1 when this user may write the existing file at path, of status st (errno EACCES when not).
int may_write(const char *path, const struct stat &st)
{
    if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0)
        return 0;
    if ((st.st_mode & 0222) == 0) {
        errno = EACCES;  // root may write it, but its mode says nobody is to
        return 0;
    }
    return 1;
}

}  // namespace

int Is_Written_In_Place(const char *path)
{
    struct stat st;
    return path && written_in_place(path, &st) ? 1 : 0;
}

FILE *Open_Text_File(const char *path, const char *mode)
{
    return open_text_file(path, mode, nullptr);
}

FILE *Open_Text_File_Noting_End(const char *path, Text_Read_End *end)
{
    if (end)
        *end = Text_Read_End();
    return open_text_file(path, "r", end);
}

FILE *Open_Or_Die(const char *path, const char *mode)
{
    FILE *stream = Open_Text_File(path, mode);
    if (!stream)
        Exit_Cannot_Open(path);
    return stream;
}

void Print_Write_Refusal(const char *path, int cause)
{
    if (cause == 0)
        return;
    const char *name = path ? path : "(null)";
    std::string folder;
    // Refused for the folder's sake, the file itself may be written: the line names the folder.
    // A file not there yet is simply one that may not be written.
    if ((cause == EACCES || cause == EROFS) && File_Exists(path) &&
        !May_Replace_File(path, &folder) && !folder.empty()) {
        Print_Cause_Line(
            Format_Text(FOLDER_NOT_WRITABLE_CAUSE, folder.c_str(), std::strerror(errno), name)
                .c_str());
        return;
    }
    Print_Cause_Line(Format_Text(NOT_WRITABLE_CAUSE, name, std::strerror(cause)).c_str());
}

void Exit_Cannot_Open_For_Writing(const char *path, int cause)
{
    Print_Write_Refusal(path, cause);
    Exit_Cannot_Open(path);
}

int May_Replace_File(const char *path, std::string *refused_folder)
{
    if (refused_folder)
        refused_folder->clear();
    if (!path)
        return 1;
    struct stat st;
    if (written_in_place(path, &st))
        return may_write(path, st);
    const std::string target = Follow_Links(path);
    if (stat(target.c_str(), &st) == 0 && !may_write(target.c_str(), st))
        return 0;
    // The temporary is made beside the target and renamed over it: its folder must take both.
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return 1;
    if (refused_folder) {
        const int cause = errno;
        *refused_folder = slash == std::string::npos ? Get_Current_Folder()
                          : slash == 0               ? "/"
                                                     : target.substr(0, slash);
        if (refused_folder->empty())
            *refused_folder = ".";
        errno = cause;
    }
    return 0;
}

int Open_Replacement(Replacement *r, const char *target)
{
    r->temp_path.clear();
    r->stream = nullptr;
    struct stat st;
    // A device or a pipe is no file to lose, and is written in place: a temporary renamed over
    // it would replace the device itself (/dev/null, /dev/full) for a user who may. It is opened
    // by the path as given, which also reaches a pipe through /dev/fd.
    const bool in_place = target && written_in_place(target, &st);
    r->target = !target ? "" : in_place ? target : Follow_Links(target);
    if (r->target.empty()) {
        errno = ENOENT;
        return RESULT_CANNOT_OPEN;
    }
    // A file this user may not write is not this user's to replace: a rename needs only the
    // folder's permission, and would take the file over.
    if (!May_Replace_File(r->target.c_str()))
        return RESULT_CANNOT_OPEN;
    if (in_place) {
        r->stream = Open_Text_File(r->target.c_str(), "w");
        return r->stream ? RESULT_OK : RESULT_CANNOT_OPEN;
    }
    const bool exists = stat(r->target.c_str(), &st) == 0;
    std::string folder, base = r->target;
    size_t slash = r->target.rfind('/');
    if (slash != std::string::npos) {
        folder = r->target.substr(0, slash + 1);
        base = r->target.substr(slash + 1);
    }
    if (!temporaries_cleanup_added) {
        temporaries_cleanup_added = true;
        Add_Exit_Cleanup(remove_temporaries);
    }
    run_write_open_seam();
    // A hidden name beside the target: same file system for the rename, and never matched by
    // a directory search of the suite.
    const size_t slot = take_slot(folder + "." + base + ".XXXXXX");
    // Created and recorded in one held stretch: a signal at any moment finds the file recorded
    // or not yet made.
    Hold_Exit_Signals();
    const int fd = mkostemp(&temporaries[slot].path[0], O_CLOEXEC);
    temporaries[slot].live = fd >= 0;
    temporaries[slot].taken = fd >= 0;
    const int saved = errno;
    Release_Exit_Signals();
    if (fd < 0) {
        errno = saved;
        return RESULT_CANNOT_OPEN;
    }
    r->temp_path = temporaries[slot].path;
    if (exists)
        keep_owner(fd, st);
    fchmod(fd, exists ? st.st_mode & 07777 : new_file_mode());
    r->stream = open_text_fd(fd, true);
    if (!r->stream) {
        remove_temporary(r);
        return RESULT_CANNOT_OPEN;
    }
    return RESULT_OK;
}

int Finish_Replacement(Replacement *r)
{
    if (r->complete)
        return RESULT_OK;
    if (!r->stream) {
        errno = EBADF;  // never opened, or failed before
        return RESULT_CANNOT_WRITE;
    }
    // The cause is taken where it shows first: a failed write leaves its errno for the flush.
    bool ok = fflush(r->stream) == 0 && !ferror(r->stream);
    int cause = ok ? 0 : errno;
    if (fclose(r->stream) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    r->stream = nullptr;
    // On the disk before it takes the target's name: a crash right after the rename must not
    // leave an empty file where the old one was.
    if (ok && !r->temp_path.empty() && !sync_to_disk(r->temp_path)) {
        ok = false;
        cause = errno;
    }
    if (!ok) {
        remove_temporary(r);
        errno = cause != 0 ? cause : EIO;
        return RESULT_CANNOT_WRITE;
    }
    r->complete = true;
    return RESULT_OK;
}

int Commit_Replacement(Replacement *r)
{
    size_t failed = 0;
    return Commit_Replacements(r, 1, nullptr, &failed) == RESULT_OK ? RESULT_OK
                                                                    : RESULT_CANNOT_WRITE;
}

void Abandon_Replacement(Replacement *r)
{
    const int saved = errno;
    if (r->stream) {
        fclose(r->stream);
        r->stream = nullptr;
    }
    remove_temporary(r);
    r->complete = false;
    errno = saved;
}

int Commit_Replacements(Replacement *r, size_t count, const File_Identity *expected, size_t *failed)
{
    size_t at = 0;
    int result = RESULT_OK;
    for (; at < count && result == RESULT_OK; ++at)
        result = Finish_Replacement(&r[at]);
    if (result != RESULT_OK)
        --at;
    std::vector<Held_Lock> held;
    if (result == RESULT_OK)
        result = lock_targets(r, count, expected, &held, &at);
    if (result == RESULT_OK)
        result = rename_all(r, count, &at);
    const int cause = errno;
    for (Held_Lock &h : held)
        Unlock_For_Replacing(&h.lock);
    if (result != RESULT_OK) {
        Abandon_Replacements(r, count);
        if (failed)
            *failed = at;
    }
    errno = cause;
    return result;
}

void Abandon_Replacements(Replacement *r, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        Abandon_Replacement(&r[i]);
}

int Open_Append(Shared_File *f, const char *path)
{
    run_write_open_seam();
    if (Open_Shared_File(f, path) != RESULT_OK)
        return RESULT_CANNOT_OPEN;
    // A file that cannot be read (a log this user may only write) is appended to at its end.
    long long ctrl_z = -1;
    const int found = find_final_ctrl_z(f->fd, &ctrl_z);
    if (found == APPEND_DATA_AFTER_CTRL_Z) {
        Discard_Shared_File(f);
        return APPEND_DATA_AFTER_CTRL_Z;
    }
    if (found == RESULT_OK)
        f->text_end = ctrl_z;
    return RESULT_OK;
}

int Commit_Append(Shared_File *f, const std::string &text)
{
    const int appended = text.empty()
                             ? RESULT_OK
                             : Append_Shared_File(f, with_dos_line_ends(text.data(), text.size()));
    const int cause = errno;
    Discard_Shared_File(f);  // a file this open created and nothing reached goes again
    errno = cause;           // why the append failed, for the caller's message
    return appended == RESULT_OK ? RESULT_OK : RESULT_CANNOT_WRITE;
}

void Abandon_Append(Shared_File *f)
{
    Discard_Shared_File(f);
}

void Set_Write_Open_Seam(void (*seam)())
{
    write_open_seam = seam;
}

void Set_Sync_Seam(int (*sync)(int fd))
{
    sync_seam = sync;
}

void Set_Close_Seam(int (*close)(int fd))
{
    close_seam = close;
}

void Set_Rename_Seam(int (*rename)(const char *from, const char *to))
{
    rename_seam = rename;
}
