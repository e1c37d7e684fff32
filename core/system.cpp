// Console and system services on Linux: keys, console echo, exit cleanups, directory search,
// random numbers and pauses.
//
// Owns the key input record (terminal mode, waiting key codes, the window key source, the test
// script), the list of exit cleanups and the random generator. The terminal is put into raw
// mode at the first key read and restored by Run_Exit_Cleanups, which runs at exit and on the
// terminating signals. Nothing here fails loudly except Read_Key at the end of input, which
// ends the program with status 1 because no key can ever come.
#include "core/system.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A lone Escape is told from the start of an escape sequence by the silence after it.
const int ESCAPE_WAIT_MS = 50;
// How often Read_Key looks at a window key source while also watching standard input.
const int WINDOW_POLL_MS = 10;
// Longest escape sequence we try to decode; anything longer is swallowed.
const int MAX_SEQUENCE = 32;

const char INPUT_ENDED_MESSAGE[] = "\a\n\tERROR: Input ended while a key was expected.\n";

// Apart from every Decode_Key result (KEY_NONE is -2): a swallowed sequence is not a timeout.
enum { READ_END = -1, READ_TIMEOUT = -4 };
static_assert((int)READ_TIMEOUT != (int)KEY_NONE && (int)READ_TIMEOUT != (int)KEY_INCOMPLETE &&
                  (int)READ_END != (int)KEY_NONE,
              "read results must differ from decoder results");

struct Key_Input {
    bool probed = false;
    bool is_tty = false;
    bool raw = false;
    struct termios saved {};
    bool ended = false;
    bool scripted = false;
    std::string script;
    size_t script_pos = 0;
    std::string lookahead;    // bytes read but not yet decoded
    std::deque<int> pending;  // key reads waiting: ASCII, or 0 then the scan code
    int (*window_poll)() = nullptr;
    void (*wait_hook)() = nullptr;
    int tty_out = -2;  // /dev/tty for the echo; -2 not yet opened, -1 none
};

Key_Input input;

std::vector<void (*)()> cleanups;
bool exit_hooks_installed = false;
volatile sig_atomic_t in_signal = 0;

std::mt19937 generator(1u);

void probe_input()
{
    if (input.probed)
        return;
    input.probed = true;
    input.is_tty = !input.scripted && isatty(STDIN_FILENO);
}

void run_cleanups_at_exit()
{
    Run_Exit_Cleanups();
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
        Run_Exit_Cleanups();
    }
    raise_default(sig);
}

void apply_raw_mode();
void install_handler(int sig, void (*handler)(int));

void on_stop_signal(int sig)
{
    bool was_raw = input.raw;
    Restore_Terminal();
    raise_default(sig);
    // Resumed: take the keys unechoed again.
    install_handler(sig, on_stop_signal);
    if (was_raw)
        apply_raw_mode();
}

void install_handler(int sig, void (*handler)(int))
{
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
        return;  // respect nohup and the like
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void install_exit_hooks()
{
    if (exit_hooks_installed)
        return;
    exit_hooks_installed = true;
    atexit(run_cleanups_at_exit);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
    for (int sig : signals)
        install_handler(sig, on_terminating_signal);
}

void apply_raw_mode()
{
    struct termios t = input.saved;
    t.c_lflag &= ~(ICANON | ECHO);
    t.c_iflag &= ~(ICRNL | INLCR | IXON);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0)
        input.raw = true;
}

void enter_raw_mode()
{
    probe_input();
    if (!input.is_tty || input.raw)
        return;
    if (tcgetattr(STDIN_FILENO, &input.saved) != 0)
        return;
    install_exit_hooks();
    install_handler(SIGTSTP, on_stop_signal);
    apply_raw_mode();
}

// One byte of input: 0..255, READ_END at the end of input, READ_TIMEOUT when nothing came in
// time (timeout_ms < 0 waits without limit).
int read_byte(int timeout_ms)
{
    if (!input.lookahead.empty()) {
        int c = (unsigned char)input.lookahead[0];
        input.lookahead.erase(0, 1);
        return c;
    }
    if (input.scripted) {
        if (input.script_pos >= input.script.size())
            return READ_END;
        return (unsigned char)input.script[input.script_pos++];
    }
    for (;;) {
        struct pollfd p {};
        p.fd = STDIN_FILENO;
        p.events = POLLIN;
        int r = poll(&p, 1, timeout_ms);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return READ_END;
        }
        if (r == 0)
            return READ_TIMEOUT;
        if (p.revents & POLLNVAL)
            return READ_END;
        unsigned char c;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n == 1)
            return c;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            if (timeout_ms == 0)
                return READ_TIMEOUT;
            continue;
        }
        return READ_END;
    }
}

void push_key(int key)
{
    if (key >= KEY_EXTENDED) {
        input.pending.push_back(0);
        input.pending.push_back(key - KEY_EXTENDED);
    } else {
        input.pending.push_back(key);
    }
}

// Reads and decodes one key from standard input (or the script). Returns the decoded key,
// KEY_NONE for a swallowed sequence, READ_END or READ_TIMEOUT.
int fetch_key(int timeout_ms)
{
    int b = read_byte(timeout_ms);
    if (b < 0)
        return b;
    unsigned char buf[MAX_SEQUENCE + 1];
    int n = 0;
    buf[n++] = (unsigned char)b;
    for (;;) {
        int used = 0;
        int key = Decode_Key(buf, n, n >= MAX_SEQUENCE, &used);
        if (key == KEY_INCOMPLETE) {
            int next = read_byte(ESCAPE_WAIT_MS);
            if (next < 0)
                key = Decode_Key(buf, n, 1, &used);
            else {
                buf[n++] = (unsigned char)next;
                continue;
            }
        }
        if (used < n)
            input.lookahead.insert(0, (const char *)buf + used, n - used);
        return key;
    }
}

int key_from_sequence_end(unsigned char final, int parameter)
{
    switch (final) {
    case 'A': return KEY_EXTENDED + 72;
    case 'B': return KEY_EXTENDED + 80;
    case 'C': return KEY_EXTENDED + 77;
    case 'D': return KEY_EXTENDED + 75;
    case 'H': return KEY_EXTENDED + 71;
    case 'F': return KEY_EXTENDED + 79;
    case 'P': return KEY_EXTENDED + 59;
    case 'Q': return KEY_EXTENDED + 60;
    case 'R': return KEY_EXTENDED + 61;
    case 'S': return KEY_EXTENDED + 62;
    case '~':
        switch (parameter) {
        case 1:
        case 7: return KEY_EXTENDED + 71;
        case 2: return KEY_EXTENDED + 82;
        case 3: return KEY_EXTENDED + 83;
        case 4:
        case 8: return KEY_EXTENDED + 79;
        case 5: return KEY_EXTENDED + 73;
        case 6: return KEY_EXTENDED + 81;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return KEY_EXTENDED + 59 + parameter - 11;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return KEY_EXTENDED + 64 + parameter - 17;
        default: return KEY_NONE;
        }
    default: return KEY_NONE;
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

}  // namespace

int Decode_Key(const unsigned char *b, int n, int at_end, int *used)
{
    *used = 0;
    if (n <= 0)
        return KEY_INCOMPLETE;
    unsigned char c = b[0];
    if (c != KEY_ESCAPE) {
        *used = 1;
        if (c == '\r' || c == '\n')
            return KEY_ENTER;
        if (c == 127 || c == 8)
            return KEY_BACKSPACE;
        if (c == 0)
            return KEY_NONE;
        return c;
    }
    if (n == 1) {
        if (!at_end)
            return KEY_INCOMPLETE;
        *used = 1;
        return KEY_ESCAPE;
    }
    if (b[1] == 'O') {  // SS3: F1-F4 and cursor keys in application mode
        if (n == 2) {
            if (!at_end)
                return KEY_INCOMPLETE;
            *used = 2;
            return KEY_NONE;
        }
        *used = 3;
        return b[2] == '~' ? KEY_NONE : key_from_sequence_end(b[2], 0);
    }
    if (b[1] != '[') {  // Alt with a key: no DOS key of ours
        *used = 2;
        return KEY_NONE;
    }
    if (n >= 3 && b[2] == '[') {  // Linux console F1-F5: ESC [ [ A .. E
        if (n == 3) {
            if (!at_end)
                return KEY_INCOMPLETE;
            *used = 3;
            return KEY_NONE;
        }
        *used = 4;
        if (b[3] >= 'A' && b[3] <= 'E')
            return KEY_EXTENDED + 59 + (b[3] - 'A');
        return KEY_NONE;
    }
    int i = 2;
    while (i < n && b[i] >= 0x20 && b[i] <= 0x3F)
        ++i;
    if (i == n) {
        if (!at_end)
            return KEY_INCOMPLETE;
        *used = n;
        return KEY_NONE;
    }
    if (b[i] < 0x40 || b[i] > 0x7E) {  // broken sequence: drop it, keep the odd byte
        *used = i;
        return KEY_NONE;
    }
    *used = i + 1;
    int parameter = 0;
    for (int j = 2; j < i && isdigit(b[j]) && parameter < 1000; ++j)
        parameter = parameter * 10 + (b[j] - '0');
    return key_from_sequence_end(b[i], parameter);
}

void Set_Key_Script(const std::string &bytes)
{
    input.scripted = true;
    input.probed = true;
    input.is_tty = false;
    input.script = bytes;
    input.script_pos = 0;
    input.ended = false;
    input.lookahead.clear();
    input.pending.clear();
}

void Clear_Key_Script()
{
    input.scripted = false;
    input.probed = false;
    input.script.clear();
    input.script_pos = 0;
    input.ended = false;
    input.lookahead.clear();
    input.pending.clear();
}

int Read_Key_Or_End()
{
    if (input.wait_hook && input.pending.empty())
        input.wait_hook();
    for (;;) {
        if (!input.pending.empty()) {
            int k = input.pending.front();
            input.pending.pop_front();
            return k;
        }
        if (input.window_poll) {
            int k = input.window_poll();
            if (k >= 0) {
                push_key(k);
                continue;
            }
        }
        if (!input.ended) {
            enter_raw_mode();
            int k = fetch_key(input.window_poll ? WINDOW_POLL_MS : -1);
            if (k == READ_END)
                input.ended = true;
            else if (k >= 0)
                push_key(k);
            continue;
        }
        if (!input.window_poll)
            return -1;
        Pause_Ms(WINDOW_POLL_MS);
    }
}

int Read_Key()
{
    int k = Read_Key_Or_End();
    if (k >= 0)
        return k;
    fputs(INPUT_ENDED_MESSAGE, stderr);
    Run_Exit_Cleanups();
    exit(1);
}

int Key_Pressed()
{
    if (!input.pending.empty())
        return 1;
    if (input.window_poll) {
        int k = input.window_poll();
        if (k >= 0) {
            push_key(k);
            return 1;
        }
    }
    while (!input.ended) {
        enter_raw_mode();
        int k = fetch_key(0);
        if (k == READ_END)
            input.ended = true;
        else if (k == READ_TIMEOUT)
            return 0;
        else if (k >= 0) {
            push_key(k);
            return 1;
        }
    }
    return 0;
}

int Has_Key_Source()
{
    probe_input();
    if (input.window_poll || input.is_tty || !input.pending.empty())
        return 1;
    // Piped input is the answers to prompts, not a user at the keyboard; a test script stands
    // in for the user.
    return input.scripted && !input.ended ? 1 : 0;
}

void Put_Console_Char(int c)
{
    if (input.scripted)
        return;  // scripted keys are a test's, not the user's: keep the terminal quiet
    if (input.tty_out == -2)
        input.tty_out = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (input.tty_out < 0)
        return;
    unsigned char byte = (unsigned char)c;
    while (write(input.tty_out, &byte, 1) < 0 && errno == EINTR) {}
}

void Set_Window_Key_Source(int (*poll_fn)())
{
    input.window_poll = poll_fn;
}

void Set_Key_Wait_Hook(void (*hook)())
{
    input.wait_hook = hook;
}

void Restore_Terminal()
{
    if (input.raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &input.saved);
        input.raw = false;
    }
}

void Add_Exit_Cleanup(void (*fn)())
{
    install_exit_hooks();
    cleanups.push_back(fn);
}

void Run_Exit_Cleanups()
{
    // Each cleanup is taken off the list before it runs, so a cleanup that ends the process
    // (or a signal during cleanup) never runs the same one twice.
    while (!cleanups.empty()) {
        void (*fn)() = cleanups.back();
        cleanups.pop_back();
        fn();
    }
    Restore_Terminal();
}

int File_Exists(const char *path)
{
    return path && access(path, F_OK) == 0 ? 1 : 0;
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

void Set_Random_Seed(unsigned seed)
{
    generator.seed(seed);
}

int Random_Int()
{
    return (int)(generator() >> 1);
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
