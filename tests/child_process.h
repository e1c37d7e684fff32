// Test support: runs a function or a built program in a child process with scripted standard
// input and captures its exit status and both output streams byte for byte.
//
// Header only (tests/*.cpp helpers would be linked into every test). A child that runs longer
// than CHILD_ALARM_SECONDS is killed by an alarm, so no test can hang on input.
#ifndef ZOBE_TESTS_CHILD_PROCESS_H
#define ZOBE_TESTS_CHILD_PROCESS_H

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zobe_test {

// Minutes: far above any honest run of a child in any build type on a machine however busy,
// so the alarm only ends a child that would never end (a wait for input, a loop); below the
// in-process alarm of test_alarm.h, itself below ctest's timeout (tests/CMakeLists.txt).
const unsigned CHILD_ALARM_SECONDS = 240;

// How long a test waits for something outside it that must come (a server's start, a window's
// picture, a program's end) before it calls it missing: far above any honest wait.
const unsigned WAIT_SECONDS = 120;

// Passed once the given seconds have gone by since it was made.
struct Deadline {
    std::chrono::steady_clock::time_point end;
    explicit Deadline(unsigned seconds)
        : end(std::chrono::steady_clock::now() + std::chrono::seconds(seconds))
    {}
    bool passed() const { return std::chrono::steady_clock::now() >= end; }
};

struct Child_Result {
    int status = -1;  // exit status, or 128 + signal number; -1 when no child could be run
    std::string out;  // standard output
    std::string err;  // standard error (or why no child could be run)
};

// What a failed expectation on a child prints: its status and its standard error.
inline std::string describe(const Child_Result &r)
{
    return "status " + std::to_string(r.status) + ", standard error:\n" + r.err;
}

using Environment = std::vector<std::pair<std::string, std::string>>;  // value "" = unset

// HALT unset: a fatal end in the child does not wait for a key.
inline const Environment NO_HALT = {{"HALT", ""}};

// Sets (or, for "", unsets) each variable in this process: a child's, before it runs its body.
inline void apply_environment(const Environment &env)
{
    for (const auto &e : env) {
        if (e.second.empty())
            unsetenv(e.first.c_str());
        else
            setenv(e.first.c_str(), e.second.c_str(), 1);
    }
}

// An expected text with every "@" replaced by name, for messages that quote a file name.
inline std::string with_name(std::string text, const std::string &name)
{
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + name.size()))
        text.replace(at, 1, name);
    return text;
}

inline std::string read_whole_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void write_whole_file(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// A fresh folder under the system's temporary folder (or under the folder given), removed by
// the destructor.
struct Temp_Dir {
    std::string path;
    Temp_Dir() : Temp_Dir(std::filesystem::temp_directory_path().string()) {}
    explicit Temp_Dir(const std::string &under)
    {
        std::string t = (std::filesystem::path(under) / "zobe-test-XXXXXX").string();
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back(0);
        if (mkdtemp(buf.data()))
            path = buf.data();
    }
    ~Temp_Dir()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

// Every entry of a folder, hidden ones included.
inline int count_entries(const std::string &folder)
{
    int n = 0;
    for (auto it = std::filesystem::directory_iterator(folder);
         it != std::filesystem::directory_iterator(); ++it)
        ++n;
    return n;
}

// fork, tried again while the system is short of processes or memory for a moment (a loaded
// machine); -1 with errno set when that lasts WAIT_SECONDS or the failure is another.
inline pid_t fork_when_possible()
{
    for (Deadline end(WAIT_SECONDS);;) {
        const pid_t pid = fork();
        if (pid >= 0 || (errno != EAGAIN && errno != ENOMEM) || end.passed())
            return pid;
        usleep(100000);
    }
}

// Runs body in a forked child: standard input is a pipe holding input (then closed),
// standard output and error go to files. The child's environment gets env, its working folder
// is dir when given. body is expected to end the process; returning gives status 99. When no
// child can be run, the status is -1 and err says why.
inline Child_Result run_in_child(const std::function<void()> &body, const std::string &input,
                                 const Environment &env = {}, const std::string &dir = "")
{
    Child_Result result;
    Temp_Dir capture;
    std::string out_path = capture / "out", err_path = capture / "err";
    fflush(stdout);
    fflush(stderr);
    int in_pipe[2];
    if (pipe(in_pipe) != 0) {
        result.err = std::string("no pipe for the child's input: ") + strerror(errno);
        return result;
    }
    pid_t pid = fork_when_possible();
    if (pid < 0) {
        result.err = std::string("no child process: ") + strerror(errno);
        close(in_pipe[0]);
        close(in_pipe[1]);
        return result;
    }
    if (pid == 0) {
        alarm(CHILD_ALARM_SECONDS);
        signal(SIGPIPE, SIG_DFL);
        dup2(in_pipe[0], 0);
        close(in_pipe[0]);
        close(in_pipe[1]);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        close(out);
        close(err);
        apply_environment(env);
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(98);
        body();
        fflush(stdout);
        _exit(99);
    }
    close(in_pipe[0]);
    // The child may end before reading everything: do not die of SIGPIPE.
    void (*old)(int) = signal(SIGPIPE, SIG_IGN);
    size_t done = 0;
    while (done < input.size()) {
        ssize_t w = write(in_pipe[1], input.data() + done, input.size() - done);
        if (w <= 0)
            break;
        done += (size_t)w;
    }
    close(in_pipe[1]);
    signal(SIGPIPE, old);
    int status = 0;
    pid_t waited;
    do
        waited = waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    result.out = read_whole_file(out_path);
    result.err = read_whole_file(err_path);
    if (waited != pid) {
        result.err += std::string("\n(the child's end was not seen: ") + strerror(errno) + ")";
        return result;
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Another user than this run's, for the tests of files a user may not write: nobody's ids.
// false when this run cannot act as another user (it is not root, or there is no nobody).
inline bool other_user(uid_t *uid, gid_t *gid)
{
    const struct passwd *nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody || nobody->pw_uid == 0)
        return false;
    *uid = nobody->pw_uid;
    *gid = nobody->pw_gid;
    return true;
}

// In a child: drops root for good and acts as uid and gid (with no other group); false when
// that fails.
inline bool become_user(uid_t uid, gid_t gid)
{
    return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0 && geteuid() == uid;
}

// A folder for the files another user (uid, gid) must reach: the system's temporary folder
// when that user may pass through it, else /tmp or /var/tmp (a private TMPDIR, mode 0700 as in
// many CI systems and services, is closed to everybody else). "" when the user can reach none.
inline std::string folder_reachable_by(uid_t uid, gid_t gid)
{
    const std::string candidates[] = {std::filesystem::temp_directory_path().string(), "/tmp",
                                      "/var/tmp"};
    for (const std::string &folder : candidates) {
        fflush(stdout);
        fflush(stderr);
        const pid_t pid = fork_when_possible();
        if (pid < 0)
            return "";
        if (pid == 0)
            _exit(become_user(uid, gid) && access(folder.c_str(), X_OK) == 0 ? 0 : 1);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return folder;
    }
    return "";
}

// In a child: becomes the program at path with the arguments, tried again while the system is
// short of processes or memory for a moment; when it cannot be started, says why on standard
// error and ends with status 97.
[[noreturn]] inline void exec_program(const std::string &path, const std::vector<std::string> &args)
{
    std::vector<char *> argv = {const_cast<char *>(path.c_str())};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (Deadline end(WAIT_SECONDS);;) {
        execv(path.c_str(), argv.data());
        if ((errno != EAGAIN && errno != ENOMEM) || end.passed())
            break;
        usleep(100000);
    }
    const std::string why = "cannot start " + path + ": " + strerror(errno) + "\n";
    ssize_t ignored = write(2, why.data(), why.size());
    (void)ignored;
    _exit(97);
}

// Runs a built program (ZOBE_BIN_DIR/name) with the arguments, in the folder dir.
inline Child_Result run_program(const std::string &name, const std::vector<std::string> &args,
                                const std::string &dir, const std::string &input = "",
                                const Environment &env = {})
{
    std::string path = std::string(ZOBE_BIN_DIR) + "/" + name;
    return run_in_child([&] { exec_program(path, args); }, input, env, dir);
}

// A fatal end taken back in this process (Set_Exit_Seam(throw_program_end)): a test runs a
// program's step and catches its end with the status it would have had.
struct Program_End {
    int code;
};

[[noreturn]] inline void throw_program_end(int code)
{
    throw Program_End{code};
}

// 1 when the kernel lists a lock request blocked on the file with this inode now (/proc/locks
// marks a waiting request "->").
inline bool lock_request_waits_on(ino_t inode)
{
    const std::string tail = ":" + std::to_string((unsigned long)inode) + " ";
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line))
        if (line.find("->") != std::string::npos && line.find(tail) != std::string::npos)
            return true;
    return false;
}

// Waits until a lock request is blocked on the file; false only when none comes within
// WAIT_SECONDS, so the test fails instead of hanging.
inline bool someone_waits_on(ino_t inode)
{
    for (Deadline deadline(WAIT_SECONDS); !deadline.passed(); usleep(1000))
        if (lock_request_waits_on(inode))
            return true;
    return false;
}

// The descriptors this process holds: a fatal end taken back must leave none of its files open.
inline int open_descriptors()
{
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

}  // namespace zobe_test

#endif
