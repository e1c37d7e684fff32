// Test support: a virtual X server for the tests that show a real window (Xvfb on the first
// free display, a 640 x 480 screen), and the check whether a tool is installed. Header only;
// the server stops when its record goes, on every way out of a test.
#ifndef ZOBE_TESTS_XVFB_SERVER_H
#define ZOBE_TESTS_XVFB_SERVER_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "child_process.h"

namespace zobe_test {

inline bool on_path(const char *program)
{
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

struct Xvfb_Server {
    pid_t pid = -1;
    std::string display;  // ":N", or "" when the server did not start

    Xvfb_Server()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
                   "-nolisten", "tcp", (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number when it is ready to take clients.
        std::string number;
        struct pollfd p = {fds[0], POLLIN, 0};
        char ch;
        while (poll(&p, 1, (int)WAIT_SECONDS * 1000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n')
            number += ch;
        close(fds[0]);
        if (!number.empty())
            display = ":" + number;
    }
    ~Xvfb_Server() { stop(); }
    Xvfb_Server(const Xvfb_Server &) = delete;
    Xvfb_Server &operator=(const Xvfb_Server &) = delete;

    void stop()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status;
        waitpid(pid, &status, 0);
        pid = -1;
    }
};

}  // namespace zobe_test

#endif
