// Text files that several runs add to, each append done under an exclusive lock.
//
// The lock (core/system's Lock_Descriptor) is taken on the open file and checked against the path
// afterwards: a run that held the file before may have removed it (a file it had created and
// could not write), and a waiter must not go on writing to a file no name leads to. Everything
// from the first look to the cut-back of a failed append happens under the one lock, so the
// size before an append is this run's own start. Reports by results only.
#include "core/shared_file.h"

#include "core/system.h"
#include "core/textfile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char CTRL_Z = 0x1A;
// Opened again at most this often when the path keeps changing under the waiting run.
const int MAX_REOPENS = 1000;
const size_t READ_CHUNK = 4096;

// A new file when the name is free, else the existing one. A name that is a dangling symbolic
// link is not free, but opening it creates the file it names, as an append always did.
int open_or_create(const char *path, int access, int *created)
{
    *created = 0;
    int fd = open(path, access | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        *created = 1;
        return fd;
    }
    if (errno != EEXIST)
        return -1;
    return open(path, access | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

std::string with_dos_line_ends(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

int Open_Shared_File(Shared_File *f, const char *path)
{
    f->fd = -1;
    f->created = 0;
    f->path = path ? path : "";
    if (!path) {
        errno = EINVAL;
        return 0;
    }
    Run_Write_Open_Seam();
    for (int attempt = 0; attempt < MAX_REOPENS; ++attempt) {
        int fd = open_or_create(path, O_RDWR, &f->created);
        // A file the user may write but not read (a log) is still appended to; its looks fail.
        if (fd < 0 && errno == EACCES)
            fd = open_or_create(path, O_WRONLY, &f->created);
        if (fd < 0)
            return 0;
        if (Lock_Descriptor(fd, FILE_LOCK_EXCLUSIVE, FILE_LOCK_WAIT) != FILE_LOCKED) {
            const int error = errno;
            close(fd);
            errno = error;
            return 0;
        }
        if (Names_Open_File(path, fd)) {
            f->fd = fd;
            return 1;
        }
        close(fd);  // removed or replaced while this run waited: open what the name holds now
    }
    errno = EAGAIN;
    return 0;
}

long long Shared_File_Size(const Shared_File *f)
{
    struct stat st;
    return fstat(f->fd, &st) == 0 ? (long long)st.st_size : -1;
}

int Read_First_Line(const Shared_File *f, size_t max_length, std::string *line)
{
    line->clear();
    char chunk[READ_CHUNK];
    off_t at = 0;
    for (;;) {
        ssize_t n = pread(f->fd, chunk, sizeof chunk, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            return 1;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = chunk[i];
            if (c == '\r' || c == '\n' || c == CTRL_Z)
                return 1;
            if (line->size() == max_length)
                return 0;
            *line += c;
        }
        at += n;
    }
}

int Ends_With_Line_End(const Shared_File *f)
{
    const long long size = Shared_File_Size(f);
    if (size < 0)
        return -1;
    if (size == 0)
        return 1;
    char last;
    ssize_t n;
    do
        n = pread(f->fd, &last, 1, (off_t)(size - 1));
    while (n < 0 && errno == EINTR);
    if (n != 1)
        return -1;
    return last == '\n' || last == '\r' ? 1 : 0;
}

int Append_Shared_File(Shared_File *f, const std::string &text)
{
    struct stat st;
    if (fstat(f->fd, &st) != 0)
        return -1;
    const std::string bytes = with_dos_line_ends(text);
    if (Write_All(f->fd, bytes.data(), bytes.size()))
        return 1;
    // Whatever part of the text reached the file goes again; every byte after st_size is ours.
    if (S_ISREG(st.st_mode)) {
        const int error = errno;
        int cut;
        do
            cut = ftruncate(f->fd, st.st_size);
        while (cut != 0 && errno == EINTR);
        errno = error;
    }
    return -1;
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
