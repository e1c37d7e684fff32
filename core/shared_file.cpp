// Text files that several runs add to, each append done under an exclusive lock.
//
// The lock (core/system's Open_Locked_File) is taken on the open file and checked against the path
// afterwards: a run that held the file before may have removed it (a file it had created and
// could not write), and a waiter must not go on writing to a file no name leads to. Everything
// from the first look to the cut-back of a failed append happens under the one lock, so the
// file before an append is this run's own start. Bytes go out as given: the DOS form belongs to
// the text layer (core/textfile), which builds its append pair on this file. Reports by results
// only.
#include "core/shared_file.h"

#include "core/system.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char CTRL_Z = 0x1A;
const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
const ssize_t BYTE_ORDER_MARK_SIZE = sizeof BYTE_ORDER_MARK - 1;
const size_t READ_CHUNK = 4096;

void (*look_seam)(const char *path) = nullptr;

void run_look_seam(const char *path)
{
    if (look_seam)
        look_seam(path);
}

// How often a file that comes and goes between the create and the open is looked for again.
const int MAX_CREATE_ATTEMPTS = 1000;

// A new file when the name is free, else the existing one. A file that a run removes between
// the two opens (one it made and took back) is created after all, as this run's. A name that is
// a dangling symbolic link is not free, but opening it creates the file it names, as an append
// always did. Non-blocking: a FIFO in the file's place must not hang the open; it is refused
// below.
int open_or_create(const char *path, int access, int *created)
{
    *created = 0;
    const int flags = access | O_APPEND | O_CLOEXEC | O_NONBLOCK;
    for (int attempt = 1;; ++attempt) {
        int fd = open(path, flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            *created = 1;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        run_look_seam(path);
        fd = open(path, flags);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        struct stat st;
        if (attempt == MAX_CREATE_ATTEMPTS || (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)))
            return open(path, flags | O_CREAT, 0666);
    }
}

// Reads n bytes at offset at: false when they cannot all be read.
bool read_exactly(int fd, char *bytes, size_t n, long long at)
{
    while (n > 0) {
        const ssize_t got = pread(fd, bytes, n, (off_t)at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        n -= (size_t)got;
        at += got;
    }
    return true;
}

// Cuts the file to size bytes: false when that failed.
bool cut_back(int fd, off_t size)
{
    int cut;
    do
        cut = ftruncate(fd, size);
    while (cut != 0 && errno == EINTR);
    return cut == 0;
}

// A pipe keeps nothing: a row written into one that nobody reads is lost at the close, and
// reported as written. Files and devices (/dev/full in the write-failure tests) are taken.
bool keeps_what_is_written(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode);
}

// Where an append to path, which names no file, creates one: SHARED_FILE_ABSENT when its folder
// takes it, else RESULT_CANNOT_OPEN (errno set).
int where_a_new_file_goes(const char *path)
{
    const std::string target = Follow_Links(path);
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return RESULT_CANNOT_OPEN;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return RESULT_CANNOT_OPEN;
    }
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return RESULT_CANNOT_OPEN;
    return SHARED_FILE_ABSENT;
}

}  // namespace

int Get_Append_Target(const char *path)
{
    if (!path || !*path) {
        errno = ENOENT;
        return RESULT_CANNOT_OPEN;
    }
    struct stat st;
    if (stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return RESULT_CANNOT_OPEN;
        }
        run_look_seam(path);
        if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0) {
            if (S_ISREG(st.st_mode))
                return SHARED_FILE_REGULAR;
            if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))
                return SHARED_FILE_STREAM;
            errno = EINVAL;  // a socket or a block device keeps no text
            return RESULT_CANNOT_OPEN;
        }
        // A file gone since the first look (a run that made it took it back) is absent.
        if (errno != ENOENT)
            return RESULT_CANNOT_OPEN;
    } else if (errno != ENOENT) {
        return RESULT_CANNOT_OPEN;
    }
    return where_a_new_file_goes(path);
}

int Open_Shared_File(Shared_File *f, const char *path)
{
    f->fd = -1;
    f->created = 0;
    f->text_end = -1;
    f->path = path ? path : "";
    if (!path) {
        errno = EINVAL;
        return RESULT_CANNOT_OPEN;
    }
    const auto open_regular = [](const char *name, void *created) {
        int fd = open_or_create(name, O_RDWR, static_cast<int *>(created));
        // A file the user may write but not read (a log) is still appended to; its looks fail.
        if (fd < 0 && errno == EACCES)
            fd = open_or_create(name, O_WRONLY, static_cast<int *>(created));
        if (fd >= 0 && !keeps_what_is_written(fd)) {
            close(fd);
            errno = EINVAL;
            return -1;
        }
        return fd;
    };
    const int result = Open_Locked_File(path, open_regular, &f->created, FILE_LOCK_EXCLUSIVE,
                                        FILE_LOCK_WAIT, &f->fd);
    return result == RESULT_OK ? RESULT_OK : RESULT_CANNOT_OPEN;
}

long long Shared_File_Size(const Shared_File *f)
{
    struct stat st;
    if (fstat(f->fd, &st) != 0)
        return RESULT_CANNOT_READ;
    return (long long)st.st_size;
}

long long Shared_File_Text_End(const Shared_File *f)
{
    return f->text_end >= 0 ? f->text_end : Shared_File_Size(f);
}

int Read_First_Line(const Shared_File *f, size_t max_length, std::string *line)
{
    line->clear();
    bool blank = true;  // the line so far holds blanks at most
    char chunk[READ_CHUNK];
    off_t at = 0;
    for (;;) {
        ssize_t n = pread(f->fd, chunk, sizeof chunk, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return RESULT_CANNOT_READ;
        }
        if (n == 0)
            return RESULT_OK;
        ssize_t i = 0;
        if (at == 0 && n >= BYTE_ORDER_MARK_SIZE &&
            std::memcmp(chunk, BYTE_ORDER_MARK, BYTE_ORDER_MARK_SIZE) == 0)
            i = BYTE_ORDER_MARK_SIZE;
        for (; i < n; ++i) {
            const char c = chunk[i];
            if (c == CTRL_Z)
                return RESULT_OK;
            if (c == '\r' || c == '\n') {
                if (!blank)
                    return RESULT_OK;
                line->clear();
                continue;
            }
            if (line->size() == max_length)
                return SHARED_FILE_LONG_LINE;
            *line += c;
            blank = blank && (c == ' ' || c == '\t');
        }
        at += n;
    }
}

int Ends_With_Line_End(const Shared_File *f)
{
    const long long end = Shared_File_Text_End(f);
    if (end < 0)
        return RESULT_CANNOT_READ;
    if (end == 0)
        return 1;
    char last;
    if (!read_exactly(f->fd, &last, 1, end - 1))
        return RESULT_CANNOT_READ;
    return last == '\n' || last == '\r' ? 1 : 0;
}

int Append_Shared_File(Shared_File *f, const std::string &bytes)
{
    struct stat st;
    if (fstat(f->fd, &st) != 0)
        return RESULT_CANNOT_WRITE;
    const bool regular = S_ISREG(st.st_mode);
    // What follows the text goes before the write and comes back after a failed one.
    off_t start = st.st_size;
    std::string after_text;
    if (regular && f->text_end >= 0 && f->text_end < (long long)st.st_size) {
        start = (off_t)f->text_end;
        after_text.resize((size_t)(st.st_size - start));
        if (!read_exactly(f->fd, &after_text[0], after_text.size(), start) ||
            !cut_back(f->fd, start))
            return RESULT_CANNOT_WRITE;
    }
    if (Write_All(f->fd, bytes.data(), bytes.size()) == RESULT_OK)
        return RESULT_OK;
    // Whatever part of the text reached the file goes again; every byte after start is ours.
    if (regular) {
        const int error = errno;
        if (cut_back(f->fd, start) && !after_text.empty())
            Write_All(f->fd, after_text.data(), after_text.size());
        errno = error;
    }
    return RESULT_CANNOT_WRITE;
}

void Close_Shared_File(Shared_File *f)
{
    if (f->fd < 0)
        return;
    Unlock_Descriptor(f->fd);
    close(f->fd);
    f->fd = -1;
}

void Discard_Shared_File(Shared_File *f)
{
    if (f->fd < 0)
        return;
    // Removed while still locked: a run waiting for this file finds the name gone or new and
    // opens it again.
    if (f->created && Shared_File_Size(f) == 0 && Names_Open_File(f->path.c_str(), f->fd))
        unlink(f->path.c_str());
    Close_Shared_File(f);
}

void Set_Look_Seam(void (*seam)(const char *path))
{
    look_seam = seam;
}
