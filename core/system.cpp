// System services on Linux: exit cleanups and signals, directory search, file existence, file
// locks, the clock, pauses, environment settings, cores, the current folder and case-insensitive
// comparisons.
//
// Owns the list of exit cleanups, the terminal hooks the console registers, the exit seam a
// test harness may set and the thread that ends the program. The cleanups run from atexit,
// from the exit routines and on the terminating signals (SIGABRT too); the terminal restore
// runs after them every time, and first of all on a signal; a hold defers those signals while
// a caller records a file it makes.
// A fault signal (a crash) only restores the terminal: nothing else is safe there. SIGXFSZ is
// ignored, so a write past the file-size limit fails with EFBIG and takes the writer's own
// failure path instead of killing the process; SIGPIPE is ignored from start-up on, so a reader
// of standard output that left early fails only the writes to it. A wait for a lock another run
// holds is told through the notice the banner sets. Nothing here fails loudly.
#include "core/system.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A path replaced under a waiting run is opened again at most this often.
const int MAX_LOCK_REOPENS = 1000;

// The descriptors a program is started with: standard input, output and error.
const int STANDARD_DESCRIPTORS[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
const char NULL_DEVICE[] = "/dev/null";

void (*lock_wait_notice)(const char *path) = nullptr;

struct Exit_State {
    std::vector<void (*)()> cleanups;
    bool hooks_installed = false;
    void (*terminal_restore)() = nullptr;
    void (*terminal_resume)() = nullptr;
    void (*seam)(int code) = nullptr;
    int holds = 0;           // Hold_Exit_Signals not yet released
    sigset_t before_hold{};  // the mask the first hold replaced
};
Exit_State exit_state;

// The thread that ends the program, once one has begun to (Begin_Program_End).
struct End_State {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    bool begun = false;
    pthread_t thread{};
};
End_State end_state;
volatile sig_atomic_t in_signal = 0;

// The signals whose handler runs the cleanups.
const int TERMINATING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT};

void run_cleanups_at_exit()
{
    Run_Exit_Cleanups();
}

void install_handler_over(int sig, void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// Delivers sig with its default action now (the handler runs with sig blocked).
void raise_default(int sig)
{
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void on_terminating_signal(int sig)
{
    if (!in_signal) {
        in_signal = 1;
        // The terminal first: whatever a cleanup meets, the user gets a usable terminal back.
        if (exit_state.terminal_restore)
            exit_state.terminal_restore();
        Run_Exit_Cleanups();
    }
    raise_default(sig);
}

// A crash: memory may be damaged, so only the terminal (tcsetattr is async-signal-safe).
void on_fault_signal(int sig)
{
    if (!in_signal) {
        in_signal = 1;
        if (exit_state.terminal_restore)
            exit_state.terminal_restore();
    }
    raise_default(sig);
}

void install_handler(int sig, void (*handler)(int));

void on_stop_signal(int sig)
{
    if (exit_state.terminal_restore)
        exit_state.terminal_restore();
    raise_default(sig);
    // Resumed: the console takes the terminal again.
    install_handler(sig, on_stop_signal);
    if (exit_state.terminal_resume)
        exit_state.terminal_resume();
}

void install_handler(int sig, void (*handler)(int))
{
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
        return;  // respect nohup and the like
    install_handler_over(sig, handler);
}

void install_over_default(int sig, void (*handler)(int))
{
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL &&
        !(old.sa_flags & SA_SIGINFO))
        install_handler_over(sig, handler);
}

void install_exit_hooks()
{
    if (exit_state.hooks_installed)
        return;
    exit_state.hooks_installed = true;
    atexit(run_cleanups_at_exit);
    for (int sig : TERMINATING_SIGNALS) {
        if (sig == SIGABRT)  // an abnormal end: a sanitizer or fuzzer that handles it keeps it
            install_over_default(sig, on_terminating_signal);
        else
            install_handler(sig, on_terminating_signal);
    }
    const int faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
    for (int sig : faults)
        install_over_default(sig, on_fault_signal);
    signal(SIGXFSZ, SIG_IGN);
}

// A standard descriptor the program was started without is free, and the next file opened
// would take it: a list's lock would become the keyboard, a window's connection the typed
// comment, a file being written the target of the messages. /dev/null stands in for it.
void open_missing_standard_descriptors()
{
    for (int fd : STANDARD_DESCRIPTORS) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = open(NULL_DEVICE, fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

// Case-insensitive DOS wildcard match of the whole name; '*' any run, '?' one character.
bool glob_match(const char *p, const char *n)
{
    const char *star = nullptr, *resume = nullptr;
    while (*n) {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p && (*p == '?' || tolower((unsigned char)*p) == tolower((unsigned char)*n))) {
            ++p;
            ++n;
        } else if (star) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*')
        ++p;
    return *p == 0;
}

bool equal_ignore_case(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b)
        if (toupper((unsigned char)*a) != toupper((unsigned char)*b))
            return false;
    return *a == *b;
}

}  // namespace

void Add_Exit_Cleanup(void (*fn)())
{
    install_exit_hooks();
    // A signal handler walks the list: it must never meet it half grown.
    Hold_Exit_Signals();
    exit_state.cleanups.push_back(fn);
    Release_Exit_Signals();
}

int In_Terminating_Signal()
{
    return in_signal ? 1 : 0;
}

void Hold_Exit_Signals()
{
    if (exit_state.holds++ > 0)
        return;
    sigset_t held;
    sigemptyset(&held);
    for (int sig : TERMINATING_SIGNALS)
        sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &exit_state.before_hold);
}

void Release_Exit_Signals()
{
    if (exit_state.holds <= 0 || --exit_state.holds > 0)
        return;
    // A signal that came while held is delivered here, and its cleanups find the step done.
    pthread_sigmask(SIG_SETMASK, &exit_state.before_hold, nullptr);
}

void Run_Exit_Cleanups()
{
    // Each cleanup is taken off the list before it runs, so a cleanup that ends the process
    // (or a signal during cleanup) never runs the same one twice.
    while (!exit_state.cleanups.empty()) {
        void (*fn)() = exit_state.cleanups.back();
        exit_state.cleanups.pop_back();
        fn();
    }
    if (exit_state.terminal_restore)
        exit_state.terminal_restore();
}

void Start_System_Services()
{
    open_missing_standard_descriptors();
    install_exit_hooks();
    signal(SIGXFSZ, SIG_IGN);  // again: a child may have been given the default back
    signal(SIGPIPE, SIG_IGN);
}

void Begin_Program_End()
{
    pthread_mutex_lock(&end_state.lock);
    const bool other = end_state.begun && !pthread_equal(end_state.thread, pthread_self());
    if (!end_state.begun) {
        end_state.begun = true;
        end_state.thread = pthread_self();
    }
    pthread_mutex_unlock(&end_state.lock);
    if (other)
        pthread_exit(nullptr);
}

void Leave_Process(int code)
{
    if (exit_state.seam) {
        pthread_mutex_lock(&end_state.lock);
        end_state.begun = false;
        pthread_mutex_unlock(&end_state.lock);
        exit_state.seam(code);
    }
    if (gettid() != getpid()) {
        fflush(nullptr);
        _exit(code);
    }
    exit(code);
}

void Set_Exit_Seam(void (*seam)(int code))
{
    exit_state.seam = seam;
}

void Set_Terminal_Hooks(void (*restore)(), void (*resume)())
{
    exit_state.terminal_restore = restore;
    exit_state.terminal_resume = resume;
    install_exit_hooks();
    install_handler(SIGTSTP, on_stop_signal);
}

int File_Exists(const char *path)
{
    return path && access(path, F_OK) == 0 ? 1 : 0;
}

int Write_All(int fd, const void *bytes, size_t n)
{
    const char *p = static_cast<const char *>(bytes);
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return RESULT_CANNOT_WRITE;
        }
        p += w;
        n -= (size_t)w;
    }
    return RESULT_OK;
}

int Match_Wildcard(const char *pattern, const char *name)
{
    if (glob_match(pattern, name))
        return 1;
    // DOS reads a name without a dot as having an empty extension, so "NAME.*" and "*.*"
    // also match it.
    size_t len = strlen(pattern);
    if (len >= 2 && pattern[len - 2] == '.' && pattern[len - 1] == '*' && !strchr(name, '.')) {
        std::string stem(pattern, len - 2);
        return glob_match(stem.c_str(), name) ? 1 : 0;
    }
    return 0;
}

std::vector<std::string> Find_Files(const std::string &pattern)
{
    std::vector<std::string> names;
    std::string folder = ".";
    std::string name_pattern = pattern;
    size_t slash = pattern.rfind('/');
    if (slash != std::string::npos) {
        folder = slash == 0 ? "/" : pattern.substr(0, slash);
        name_pattern = pattern.substr(slash + 1);
    }
    if (name_pattern.empty())
        return names;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (struct dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' || !Match_Wildcard(name_pattern.c_str(), name))
            continue;
        struct stat st;
        std::string path = folder + "/" + name;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

unsigned Clock_Seed()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (unsigned)ts.tv_nsec ^ ((unsigned)ts.tv_sec * 2654435761u);
}

void Pause_Ms(int ms)
{
    if (ms <= 0)
        return;
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (long)(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

int Is_Graphics_Enabled()
{
    const char *value = getenv("GRAPHICS");
    return value && equal_ignore_case(value, "ON") ? 1 : 0;
}

int Begins_With_No_Case(const char *text, const char *prefix)
{
    return strncasecmp(text, prefix, strlen(prefix)) == 0 ? 1 : 0;
}

int Equals_No_Case(const char *a, const char *b)
{
    return strcasecmp(a, b) == 0 ? 1 : 0;
}

std::string Get_Current_Folder()
{
    std::vector<char> buffer(256);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

int Count_Usable_Cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

long Raise_Open_File_Limit()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        struct rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? -1 : (long)limit.rlim_cur;
}

int Count_Open_Descriptors()
{
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (const struct dirent *entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
        return count - 1;  // the folder's own
    }
    // Without /proc every descriptor below the limit is asked about.
    struct rlimit limit;
    const int top = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                        ? (int)limit.rlim_cur
                        : 65536;
    for (int fd = 0; fd < top; ++fd)
        count += fcntl(fd, F_GETFD) != -1;
    return count;
}

void Block_Thread_Signals()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

void Add_Fork_Hook(void (*before_fork)())
{
    pthread_atfork(before_fork, nullptr, nullptr);
}

int Lock_Descriptor(int fd, File_Lock_Mode mode, File_Lock_Wait wait)
{
    const int operation =
        (mode == FILE_LOCK_EXCLUSIVE ? LOCK_EX : LOCK_SH) | (wait == FILE_LOCK_TRY ? LOCK_NB : 0);
    int locked;
    while ((locked = flock(fd, operation)) != 0 && errno == EINTR) {}
    if (locked == 0)
        return RESULT_OK;
    return errno == EWOULDBLOCK ? FILE_LOCK_BUSY : FILE_LOCK_FAILED;
}

void Unlock_Descriptor(int fd)
{
    flock(fd, LOCK_UN);
}

int Is_Same_File(const char *a, const char *b)
{
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
                   sa.st_ino == sb.st_ino
               ? 1
               : 0;
}

int Names_Open_File(const char *path, int fd)
{
    struct stat opened, named;
    return fstat(fd, &opened) == 0 && stat(path, &named) == 0 && opened.st_dev == named.st_dev &&
                   opened.st_ino == named.st_ino
               ? 1
               : 0;
}

namespace {

// Opens path with open_file and locks the descriptor with lock_it (a result of core/result.h),
// again while the path names another file than the one locked.
template <typename Lock_It>
int open_locked(const char *path, int (*open_file)(const char *path, void *context), void *context,
                Lock_It lock_it, int *fd)
{
    *fd = -1;
    for (int attempt = 0; attempt < MAX_LOCK_REOPENS; ++attempt) {
        const int opened = open_file(path, context);
        if (opened < 0)
            return RESULT_CANNOT_OPEN;
        const int locked = lock_it(opened);
        if (locked != RESULT_OK) {
            const int cause = errno;
            close(opened);
            errno = cause;
            return locked;
        }
        // A run that replaced or removed the file while this one waited has left the lock on a
        // file that path no longer names: what the path names now is opened instead.
        if (Names_Open_File(path, opened)) {
            *fd = opened;
            return RESULT_OK;
        }
        close(opened);
    }
    errno = EAGAIN;
    return FILE_LOCK_FAILED;
}

// The replace lock's kind, an open file's lock over the whole file: type F_WRLCK takes it,
// F_UNLCK gives it back. RESULT_OK, FILE_LOCK_BUSY (FILE_LOCK_TRY: another holds it) or
// FILE_LOCK_FAILED (errno set).
int lock_whole_file(int fd, short type, File_Lock_Wait wait)
{
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    const int command = wait == FILE_LOCK_WAIT ? F_OFD_SETLKW : F_OFD_SETLK;
    int locked;
    while ((locked = fcntl(fd, command, &whole)) != 0 && errno == EINTR) {}
    if (locked == 0)
        return RESULT_OK;
    return wait == FILE_LOCK_TRY && (errno == EAGAIN || errno == EACCES) ? FILE_LOCK_BUSY
                                                                         : FILE_LOCK_FAILED;
}

// lock(FILE_LOCK_TRY), and when another run holds the lock and wait asks for it, the wait for
// path told (once: *told) and lock(FILE_LOCK_WAIT).
template <typename Lock>
int lock_telling_wait(const char *path, File_Lock_Wait wait, bool *told, Lock lock)
{
    const int locked = lock(FILE_LOCK_TRY);
    if (locked != FILE_LOCK_BUSY || wait != FILE_LOCK_WAIT)
        return locked;
    if (!*told && lock_wait_notice)
        lock_wait_notice(path);
    *told = true;
    return lock(FILE_LOCK_WAIT);
}

void identity_of(const struct stat &st, File_Identity *identity)
{
    identity->device = (unsigned long long)st.st_dev;
    identity->inode = (unsigned long long)st.st_ino;
    identity->size = (long long)st.st_size;
    identity->changed_s = (long long)st.st_mtim.tv_sec;
    identity->changed_ns = st.st_mtim.tv_nsec;
    identity->absent = false;
}

}  // namespace

int Open_Locked_File(const char *path, int (*open_file)(const char *path, void *context),
                     void *context, File_Lock_Mode mode, File_Lock_Wait wait, int *fd)
{
    // A wait for another run is said once, however often the path is opened again.
    bool told = false;
    const auto lock_it = [&](int opened) {
        return lock_telling_wait(path, wait, &told, [&](File_Lock_Wait how) {
            return Lock_Descriptor(opened, mode, how);
        });
    };
    return open_locked(path, open_file, context, lock_it, fd);
}

int Lock_File(File_Lock *lock, const char *path, File_Lock_Mode mode, File_Lock_Wait wait)
{
    // Non-blocking open: a FIFO named as the file must not hang the open itself. An exclusive
    // holder gets a descriptor it can take the replace lock through, where it may write, and
    // only of a regular file: a writer held open on a pipe or FIFO would keep its reader from
    // ever seeing the end.
    const auto open_for_locking = [](const char *name, void *context) {
        const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        int fd = *(const File_Lock_Mode *)context == FILE_LOCK_EXCLUSIVE
                     ? open(name, O_RDWR | flags)
                     : -1;
        struct stat st;
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            close(fd);
            fd = -1;
        }
        return fd >= 0 ? fd : open(name, O_RDONLY | flags);
    };
    return Open_Locked_File(path, open_for_locking, &mode, mode, wait, &lock->fd);
}

void Set_Lock_Wait_Notice(void (*notice)(const char *path))
{
    lock_wait_notice = notice;
}

void Unlock_File(File_Lock *lock)
{
    if (lock->fd < 0)
        return;
    Unlock_Descriptor(lock->fd);
    close(lock->fd);
    lock->fd = -1;
}

std::string Follow_Links(const std::string &path)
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

int Get_File_Identity(const char *path, File_Identity *identity)
{
    *identity = File_Identity();
    struct stat st;
    if (!path) {
        errno = EINVAL;
        return RESULT_CANNOT_OPEN;
    }
    if (stat(path, &st) != 0) {
        identity->absent = errno == ENOENT;
        return RESULT_CANNOT_OPEN;
    }
    identity_of(st, identity);
    return RESULT_OK;
}

int Same_File_Identity(const File_Identity &a, const File_Identity &b)
{
    if (a.absent || b.absent)
        return a.absent && b.absent ? 1 : 0;
    return a.size >= 0 && a.device == b.device && a.inode == b.inode && a.size == b.size &&
                   a.changed_s == b.changed_s && a.changed_ns == b.changed_ns
               ? 1
               : 0;
}

int Lock_For_Replacing(Replace_Lock *lock, const char *path, File_Identity *identity)
{
    // Opened for writing, as a write lock needs; nothing is written through it. Non-blocking,
    // so that a FIFO named as the file cannot hang the open.
    const auto open_for_writing = [](const char *name, void *) {
        return open(name, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    };
    // Our own programs hold it only for a rename; a wait is said once all the same, since the
    // holder may be another program (an editor's record lock) that keeps it for long.
    bool told = false;
    const auto lock_it = [&](int opened) {
        return lock_telling_wait(path, FILE_LOCK_WAIT, &told, [&](File_Lock_Wait how) {
            return lock_whole_file(opened, F_WRLCK, how);
        });
    };
    const int result = open_locked(path, open_for_writing, nullptr, lock_it, &lock->fd);
    struct stat st;
    if (result == RESULT_OK && identity && fstat(lock->fd, &st) == 0)
        identity_of(st, identity);
    return result;
}

int Lock_Held_File_For_Replacing(Replace_Lock *lock, int fd, File_Identity *identity)
{
    const int result = lock_whole_file(fd, F_WRLCK, FILE_LOCK_WAIT);
    if (result != RESULT_OK)
        return result;
    lock->fd = fd;
    lock->borrowed = true;
    struct stat st;
    if (identity && fstat(fd, &st) == 0)
        identity_of(st, identity);
    return RESULT_OK;
}

void Unlock_For_Replacing(Replace_Lock *lock)
{
    if (lock->fd < 0)
        return;
    // Given back before the close: a forked child may still share the open file.
    lock_whole_file(lock->fd, F_UNLCK, FILE_LOCK_TRY);
    if (!lock->borrowed)
        close(lock->fd);
    lock->fd = -1;
    lock->borrowed = false;
}
