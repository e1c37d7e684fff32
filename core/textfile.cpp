// Text files in the suite's DOS form, and safe replacement of a file.
//
// A text stream is a stdio cookie stream over a file descriptor: writes turn LF into CR LF,
// reads drop CR and end at the first Ctrl-Z. Write failures are returned to stdio, so they
// show in ferror and in the result of fclose. Owns the list of unfinished replacement
// temporaries, which an exit cleanup removes, and the tests' write seam. Only Open_Or_Die ends
// the program; the rest report by their results.
#include "core/textfile.h"

#include "core/exits.h"
#include "core/system.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char CTRL_Z = 0x1A;
const size_t RAW_CHUNK = 65536;

struct Text_Cookie {
    int fd = -1;
    bool writing = false;
    bool ended = false;  // Ctrl-Z or end of file seen
    off_t position = 0;  // logical position: bytes delivered or accepted
};

// Reads raw bytes and hands out the logical text: no CR, nothing from Ctrl-Z on.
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
        for (ssize_t i = 0; i < n; ++i) {
            if (raw[i] == CTRL_Z) {
                t->ended = true;
                break;
            }
            if (raw[i] != '\r')
                buf[out++] = raw[i];
        }
    }
    t->position += (off_t)out;
    return (ssize_t)out;
}

bool write_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= (size_t)w;
    }
    return true;
}

// stdio counts a short result as an error: 0 on failure, with errno set by write.
ssize_t text_write(void *c, const char *buf, size_t size)
{
    Text_Cookie *t = (Text_Cookie *)c;
    std::string out;
    out.reserve(size + size / 8 + 2);
    for (size_t i = 0; i < size; ++i) {
        if (buf[i] == '\n')
            out += '\r';
        out += buf[i];
    }
    if (!write_all(t->fd, out.data(), out.size()))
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
    }
    while (t->position < target && !t->ended) {
        size_t want = (size_t)std::min<off64_t>(target - t->position, sizeof scratch);
        if (text_read(c, scratch, want) < 0)
            return -1;
    }
    *offset = t->position;
    return 0;
}

int text_close(void *c)
{
    Text_Cookie *t = (Text_Cookie *)c;
    int r = close(t->fd);
    delete t;
    return r == 0 ? 0 : -1;
}

FILE *open_text_fd(int fd, bool writing)
{
    Text_Cookie *t = new Text_Cookie;
    t->fd = fd;
    t->writing = writing;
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

// Temporaries of unfinished replacements, removed by the exit cleanup.
std::vector<std::string> open_temporaries;
bool temporaries_cleanup_added = false;

void remove_temporaries()
{
    for (const std::string &path : open_temporaries)
        unlink(path.c_str());
    open_temporaries.clear();
}

void forget_temporary(const std::string &path)
{
    auto it = std::find(open_temporaries.begin(), open_temporaries.end(), path);
    if (it != open_temporaries.end())
        open_temporaries.erase(it);
}

// The file a replacement goes to: the final target of a chain of symbolic links, so that the
// link stays a link and its target gets the new content; else the path itself.
std::string final_target(const std::string &path)
{
    enum { MAX_LINKS = 40 };  // as the kernel follows them
    std::string p = path;
    for (int hop = 0; hop < MAX_LINKS; ++hop) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        std::vector<char> buffer((size_t)st.st_size + 2);
        const ssize_t n = readlink(p.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || (size_t)n >= buffer.size())
            return p;
        std::string link(buffer.data(), (size_t)n);
        const size_t slash = p.rfind('/');
        if (link[0] != '/' && slash != std::string::npos)
            link = p.substr(0, slash + 1) + link;  // relative to the link's own folder
        p = link;
    }
    return p;
}

mode_t new_file_mode(const char *target)
{
    struct stat st;
    if (stat(target, &st) == 0)
        return st.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool sync_to_disk(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0 || errno == EINVAL;  // EINVAL: a file that cannot be synced
    close(fd);
    return ok;
}

}  // namespace

FILE *Open_Text_File(const char *path, const char *mode)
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
    if (writing && write_open_seam)
        write_open_seam();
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
    return open_text_fd(fd, writing);
}

FILE *Open_Or_Die(const char *path, const char *mode)
{
    FILE *stream = Open_Text_File(path, mode);
    if (!stream)
        Exit_Cannot_Open(path);
    return stream;
}

int Append_Text_File(const char *path, const std::string &text)
{
    struct stat st;
    const bool existed = path && stat(path, &st) == 0;
    FILE *stream = Open_Text_File(path, "a");
    if (!stream)
        return 0;
    bool ok = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    ok = std::fflush(stream) == 0 && ok;
    ok = std::fclose(stream) == 0 && ok;  // a late failure shows only here
    if (ok)
        return 1;
    // Whatever part of the text reached the file goes again.
    const bool restored = existed ? truncate(path, st.st_size) == 0 : unlink(path) == 0;
    (void)restored;  // when even that fails, nothing more can be done
    return -1;
}

int Open_Replacement(Replacement *r, const char *target)
{
    r->target = target ? final_target(target) : "";
    r->temp_path.clear();
    r->stream = nullptr;
    if (r->target.empty()) {
        errno = ENOENT;
        return -1;
    }
    struct stat st;
    if (stat(r->target.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        // A device or a pipe is no file to lose, and is written in place: a temporary renamed
        // over it would replace the device itself (/dev/null, /dev/full) for a user who may.
        r->stream = Open_Text_File(r->target.c_str(), "w");
        return r->stream ? 0 : -1;
    }
    std::string folder, base = r->target;
    size_t slash = r->target.rfind('/');
    if (slash != std::string::npos) {
        folder = r->target.substr(0, slash + 1);
        base = r->target.substr(slash + 1);
    }
    // A hidden name beside the target: same file system for the rename, and never matched by
    // a directory search of the suite.
    std::string temp = folder + "." + base + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back(0);
    if (!temporaries_cleanup_added) {
        temporaries_cleanup_added = true;
        Add_Exit_Cleanup(remove_temporaries);
    }
    if (write_open_seam)
        write_open_seam();
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    r->temp_path = name.data();
    open_temporaries.push_back(r->temp_path);
    fchmod(fd, new_file_mode(target));
    r->stream = open_text_fd(fd, true);
    if (!r->stream) {
        unlink(r->temp_path.c_str());
        forget_temporary(r->temp_path);
        r->temp_path.clear();
        return -1;
    }
    return 0;
}

int Commit_Replacement(Replacement *r)
{
    if (!r->stream)
        return 0;
    bool ok = fflush(r->stream) == 0 && !ferror(r->stream);
    if (fclose(r->stream) != 0)
        ok = false;
    r->stream = nullptr;
    if (r->temp_path.empty())  // written in place
        return ok ? 1 : 0;
    // On the disk before it takes the target's name: a crash right after the rename must not
    // leave an empty file where the old one was.
    if (ok && !sync_to_disk(r->temp_path))
        ok = false;
    if (ok && rename(r->temp_path.c_str(), r->target.c_str()) != 0)
        ok = false;
    if (!ok)
        unlink(r->temp_path.c_str());
    forget_temporary(r->temp_path);
    return ok ? 1 : 0;
}

void Abandon_Replacement(Replacement *r)
{
    if (r->stream) {
        fclose(r->stream);
        r->stream = nullptr;
    }
    if (!r->temp_path.empty()) {
        unlink(r->temp_path.c_str());
        forget_temporary(r->temp_path);
    }
}

void Set_Write_Open_Seam(void (*seam)())
{
    write_open_seam = seam;
}
