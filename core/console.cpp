// The console on Linux: the terminal's raw mode, the key sources, key reads and the echo, and
// the order and line ends of standard output and error.
//
// Owns the key input record (terminal mode, waiting key codes, the window key source, the test
// script) and the output record: once started, stdout and stderr are stdio cookie streams over
// file descriptors 1 and 2 that note the last byte each wrote. The terminal is put into raw
// mode at the first key read; its restore is handed to core/system, which runs it after the
// exit cleanups and around Ctrl-Z. Nothing here fails loudly except Read_Key at the end of
// input, which ends the program with status 1 because no key can ever come.
#include "core/console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "core/system.h"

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
    bool raw_at_stop = false;  // raw when the process was last stopped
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

// Standard output or error as the console writes it.
struct Console_Stream {
    int fd;
    bool error;             // standard error: standard output is flushed before each write
    bool mid_line = false;  // the last byte written was not a line end
};

struct Console_Output {
    bool started = false;
    Console_Stream out{STDOUT_FILENO, false};
    Console_Stream err{STDERR_FILENO, true};
    Console_Stream *last = nullptr;  // the stream written last
};

Console_Output output;

// stdio's write function of both streams: all of buf, or what went out before a failure.
ssize_t write_console(void *cookie, const char *buf, size_t size)
{
    Console_Stream *s = static_cast<Console_Stream *>(cookie);
    if (s->error)
        fflush(stdout);
    size_t done = 0;
    while (done < size) {
        ssize_t w = write(s->fd, buf + done, size - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        done += (size_t)w;
    }
    if (done > 0) {
        s->mid_line = buf[done - 1] != '\n';
        output.last = s;
    }
    return (ssize_t)done;
}

// Standard output and error reach the same file (a terminal, or one log for both).
bool same_destination()
{
    struct stat a, b;
    return fstat(STDOUT_FILENO, &a) == 0 && fstat(STDERR_FILENO, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

void end_line_of(Console_Stream *s)
{
    FILE *stream = s == &output.out ? stdout : stderr;
    fputc('\n', stream);
    fflush(stream);
}

void probe_input()
{
    if (input.probed)
        return;
    input.probed = true;
    input.is_tty = !input.scripted && isatty(STDIN_FILENO);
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

// The terminal hooks of core/system: let go of the terminal (exit, Ctrl-Z) and take it again
// when a stopped process continues, unechoed as it was.
void release_terminal()
{
    input.raw_at_stop = input.raw;
    Restore_Terminal();
}

void retake_terminal()
{
    if (input.raw_at_stop)
        apply_raw_mode();
}

void enter_raw_mode()
{
    probe_input();
    if (!input.is_tty || input.raw)
        return;
    if (tcgetattr(STDIN_FILENO, &input.saved) != 0)
        return;
    Set_Terminal_Hooks(release_terminal, retake_terminal);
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

// Nobody types Alt into a pipe or a file: there an Escape that starts no escape sequence is
// the Escape key, and the byte after it is a key of its own (at a terminal the two are one Alt
// combination, which no program takes).
bool is_piped_escape(const unsigned char *bytes, int n)
{
    return !input.is_tty && n >= 2 && bytes[0] == KEY_ESCAPE && bytes[1] != '[' && bytes[1] != 'O';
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
        int used = 1;
        int key = is_piped_escape(buf, n) ? (int)KEY_ESCAPE
                                          : Decode_Key(buf, n, n >= MAX_SEQUENCE, &used);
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

}  // namespace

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
        // A window's keys are waited for only by a terminal's user; at the end of a pipe or a
        // file the key a prompt needs can never come.
        if (!input.window_poll || !input.is_tty)
            return KEY_ABSENT;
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
    Leave_Process(1);
}

int Wait_For_Any_Key()
{
    int key = Read_Key_Or_End();
    if (key != 0)
        return key;
    // The scan code is taken too, so it cannot reach a later read as a typed character.
    int scan = Read_Key_Or_End();
    return scan < 0 ? KEY_ABSENT : KEY_EXTENDED + scan;
}

int Poll_User_Key()
{
    probe_input();
    // Piped or closed input holds the answers to the prompts, never a key pressed during work:
    // then only the window's keys are the user's. A test's key script stands in for a keyboard.
    if (!input.is_tty && !input.scripted)
        return input.window_poll ? input.window_poll() : KEY_ABSENT;
    if (!Has_Key_Source() || !Key_Pressed())
        return KEY_ABSENT;
    return Wait_For_Any_Key();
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

int Is_Terminal_Input()
{
    probe_input();
    return input.is_tty ? 1 : 0;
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

void Start_Console_Output()
{
    Start_System_Services();
    if (output.started)
        return;
    output.started = true;
    cookie_io_functions_t io{};
    io.write = write_console;
    FILE *out = fopencookie(&output.out, "w", io);
    FILE *err = fopencookie(&output.err, "w", io);
    if (!out || !err) {
        if (out)
            fclose(out);
        if (err)
            fclose(err);
        return;
    }
    // The buffering stdio gives the standard streams.
    setvbuf(out, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
    setvbuf(err, nullptr, _IONBF, 0);
    fflush(stdout);
    fflush(stderr);
    stdout = out;
    stderr = err;
    // The first cleanup registered runs last: after every other cleanup's text.
    Add_Exit_Cleanup(End_Open_Line);
}

void End_Open_Line()
{
    if (!output.started)
        return;
    fflush(stdout);
    Console_Stream *last = output.last;
    if (!last)
        return;
    Console_Stream *other = last == &output.out ? &output.err : &output.out;
    // In one file only the text written last decides where the cursor stands.
    const bool other_apart = other->mid_line && !same_destination();
    if (last->mid_line)
        end_line_of(last);
    if (other_apart)
        end_line_of(other);
    output.out.mid_line = output.err.mid_line = false;
}
