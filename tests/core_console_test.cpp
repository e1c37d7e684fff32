// The console's key sources: scripted keys (extended keys as two reads, swallowed sequences,
// the end of input), a closed standard-input pipe, and the one "hit any key" wait; its output
// (order of the two streams, the line end after a text left mid-line); the terminal's raw mode
// (no echo) and its restore on abnormal ends.
#include "core/console.h"
#include "core/exits.h"
#include "core/params.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <functional>
#include <string>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using zobe_test::run_in_child;

namespace {

TEST(ScriptedKeys, ExtendedKeysComeAsTwoReadsAndLoneEscapeIs27)
{
    Set_Key_Script("a\x1b[A\r\x1bOP\x1b");
    const int expected[] = {'a', 0, 72, KEY_ENTER, 0, 59, KEY_ESCAPE};
    for (int k : expected) {
        EXPECT_EQ(Key_Pressed(), 1);
        EXPECT_EQ(Read_Key(), k);
    }
    EXPECT_EQ(Key_Pressed(), 0);
    EXPECT_EQ(Read_Key_Or_End(), -1);
    EXPECT_EQ(Has_Key_Source(), 0);
}

// Fault: a swallowed sequence (NUL, unknown escape sequences; at a terminal also an Alt key,
// below) was taken for "nothing waiting", so the key-pressed test missed the key right behind
// it.
TEST(ScriptedKeys, KeyBehindASwallowedSequenceIsPressed)
{
    const std::string cases[] = {std::string("\x1bOx") + "a", std::string(1, '\0') + "a",
                                 "\x1b[99~a", std::string("\x1bOx\x1b[99~") + '\0' + "a"};
    for (const std::string &keys : cases) {
        Set_Key_Script(keys);
        EXPECT_EQ(Key_Pressed(), 1) << keys.size() << " bytes";
        EXPECT_EQ(Read_Key(), 'a') << keys.size() << " bytes";
        EXPECT_EQ(Key_Pressed(), 0);
    }
    Set_Key_Script("\x1b[99~");
    EXPECT_EQ(Key_Pressed(), 0);
}

// The keys of these bytes, read in a child whose standard input is a pipe or a terminal (a
// pseudo-terminal that holds the bytes already), as "k k k ..." up to the end of the bytes.
std::string keys_read_from(const std::string &bytes, bool terminal)
{
    int master = -1, slave = -1;
    if (terminal && (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 ||
                     write(master, bytes.data(), bytes.size()) != (ssize_t)bytes.size()))
        return "no terminal";
    auto r = run_in_child(
        [&] {
            if (terminal) {
                setsid();
                dup2(slave, 0);
                close(slave);
                close(master);
            }
            Clear_Key_Script();
            std::string keys;
            // A terminal's bytes never end: the last key is the last one waiting.
            for (int k; (terminal ? Key_Pressed() : 1) && (k = Read_Key_Or_End()) >= 0;)
                keys += std::to_string(k) + " ";
            fputs(keys.c_str(), stdout);
            exit(0);
        },
        terminal ? "" : bytes);
    if (terminal) {
        close(master);
        close(slave);
    }
    return r.status == 0 ? r.out : "status " + std::to_string(r.status);
}

// Fault guarded: a piped Escape followed by a byte was taken for an Alt key and dropped with the
// byte ("out\x1b.lst" typed "outlst"). From a pipe or a file an Escape that starts no escape
// sequence is Escape and the byte after it a key; sequences still decode. At a terminal the
// same bytes are one Alt combination, swallowed, and the key behind it is still there.
TEST(PipedKeys, AnEscapeIsAnEscapeUnlessATerminalSendsIt)
{
    const struct {
        std::string bytes;
        bool terminal;
        const char *keys;
    } cases[] = {
        {"t\x1b.ls", false, "116 27 46 108 115 "},
        {"\x1b\x1b\n", false, "27 27 13 "},
        {"\x1bx\x1b[Da", false, "27 120 0 75 97 "},
        {"t\x1b.ls", true, "116 108 115 "},
        {"\x1bxa", true, "97 "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keys_read_from(c.bytes, c.terminal), c.keys)
            << (c.terminal ? "terminal: " : "pipe: ") << c.bytes.size() << " bytes";
}

TEST(ScriptedKeys, ReadKeyAtEndOfInputEndsWithStatusOne)
{
    auto r = run_in_child(
        [] {
            Set_Key_Script("");
            Read_Key();
        },
        "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\a\n\tERROR: Input ended while a key was expected.\n");
}

TEST(StandardInputKeys, ClosedPipeNeverWaits)
{
    // Standard input is a pipe that ends: bytes first, then the end of input.
    auto r = run_in_child(
        [] {
            Clear_Key_Script();
            int a = Read_Key();
            int b = Read_Key();
            int pressed = Key_Pressed();
            int end = Read_Key_Or_End();
            fprintf(stdout, "%d %d %d %d", a, b, pressed, end);
            exit(0);
        },
        "x\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "120 13 0 -1");
}

TEST(WaitForAnyKey, ReadsAnExtendedKeyWholeAndReturnsAtTheEnd)
{
    Set_Key_Script("\x1b[Dx\x1bOQ");
    EXPECT_EQ(Wait_For_Any_Key(), KEY_EXTENDED + SCAN_LEFT);
    EXPECT_EQ(Wait_For_Any_Key(), 'x');
    EXPECT_EQ(Wait_For_Any_Key(), KEY_EXTENDED + SCAN_F2);
    EXPECT_EQ(Wait_For_Any_Key(), -1);  // no key can ever come: no wait
}

}  // namespace

namespace {

// The console's output: the line end after a text left mid-line, per stream.
TEST(ConsoleOutput, EndsThatLeaveTheCursorMidLineEndTheLine)
{
    const struct {
        const char *what;
        std::function<void()> body;
        std::string halt, out, err;
        int status;
    } cases[] = {
        {"the progress line at a normal end",
         [] {
             Print_Banner("T");
             fputs("\r 2:  3/20  ", stderr);
             exit(0);
         },
         "", "Ostrevan\n", "T\n\r 2:  3/20  \n", 0},
        {"Escape at a prompt",
         [] {
             Print_Banner("T");
             Set_Key_Script("\x1b");
             std::string text;
             if (Get_Text_Arg(&text, "name: ", nullptr, 0, 1) < 0)
                 Exit_Without_Wait(0);
         },
         "", "Ostrevan\n", "T\n\tname: \n", 0},
        {"a notice on standard output",
         [] {
             Print_Banner("T");
             fputs("\n\a\tERROR: Montage file bad.", stdout);
             Exit_Without_Wait(1);
         },
         "", "Ostrevan\n\n\a\tERROR: Montage file bad.\n", "T\n", 1},
        {"a message without its line end, before the HALT prompt",
         [] { Exit_With_Message("no end %s", "x"); }, "TRUE", "",
         "\a\n\tno end x\n\tHit any key to continue...\n", 1},
        {"a cause line after the progress line",
         [] {
             Print_Banner("T");
             fputs("\r 2:  3/20  ", stderr);
             Print_Cause_Line("why");
             Exit_With_Error("stop");
         },
         "", "Ostrevan\n", "T\n\r 2:  3/20  \n\twhy\n\a\n\tERROR: stop.\n", 1},
        // Fault guarded: the line of the stream written first was ended in the other's file,
        // or twice in one file (a stray empty line).
        {"both streams mid-line, to files of their own (> out 2> err)",
         [] {
             Print_Banner("T");
             printf("a");
             fputs("b", stderr);
             exit(0);
         },
         "", "Ostrevan\na\n", "T\nb\n", 0},
        {"both streams mid-line, to one file (2>&1)",
         [] {
             dup2(1, 2);
             Print_Banner("T");
             printf("a");
             fputs("b", stderr);
             exit(0);
         },
         "", "T\nOstrevan\nab\n", "", 0},
        {"an ended line gets nothing",
         [] {
             Print_Banner("T");
             fputs("done\n", stderr);
             exit(0);
         },
         "", "Ostrevan\n", "T\ndone\n", 0},
    };
    for (const auto &c : cases) {
        auto r = run_in_child(c.body, "", {{"HALT", c.halt}});
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// Fault guarded: standard output, buffered in a file, reached a combined log after the
// messages on standard error that followed it.
TEST(ConsoleOutput, StandardOutputIsFlushedBeforeStandardError)
{
    auto r = run_in_child(
        [] {
            dup2(1, 2);  // one log for both streams
            Print_Banner("T");
            printf("a");
            fputs("b\n", stderr);
            printf("c");
            exit(0);
        },
        "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "T\nOstrevan\nab\nc\n");
}

// Fault guarded: an abnormal end (an uncaught std::bad_alloc, a crash) left the terminal raw.
// The child takes a pseudo-terminal as its keyboard (raw from the first key test) and ends;
// the terminal is in its cooked mode again afterwards.
TEST(ConsoleOutput, TerminalIsRestoredOnAbnormalEnds)
{
    const struct {
        const char *what;
        void (*end)();
        bool restored;
    } cases[] = {
        {"std::terminate, as for an uncaught exception", [] { std::terminate(); }, true},
        {"abort", [] { abort(); }, true},
#if !defined(__SANITIZE_ADDRESS__)  // the address sanitizer keeps the crash signals its own
        {"crash", [] { raise(SIGSEGV); }, true},
#endif
        {"no exit path at all (the test sees raw mode)", [] { _exit(3); }, false},
    };
    for (const auto &c : cases) {
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        pid_t pid = fork();
        if (pid == 0) {
            struct rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            setsid();
            dup2(slave, 0);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            Print_Banner("T");
            Clear_Key_Script();  // the keyboard is the terminal, whatever ran before
            Key_Pressed();       // takes the terminal: raw
            c.end();
            _exit(99);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        struct termios t {};
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        EXPECT_EQ((t.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO), c.restored) << c.what;
        close(master);
        close(slave);
    }
}

// Fault guarded: a raw mode that left the terminal's echo on showed every key read (a Y/n
// answer, the viewer's keys) on the screen, where the program had not written it. The child
// takes a pseudo-terminal as its keyboard (raw from the first key test), the test types a key
// there, the child reads it and then writes a mark to the terminal: nothing came before it.
TEST(ConsoleOutput, KeysReadInRawModeAreNotEchoed)
{
    int master = -1, slave = -1, raw[2];
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(pipe(raw), 0);
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(zobe_test::CHILD_ALARM_SECONDS);
        setsid();
        dup2(slave, 0);
        Clear_Key_Script();  // the keyboard is the terminal, whatever ran before
        Key_Pressed();       // takes the terminal: raw
        const int key = write(raw[1], "r", 1) == 1 ? Read_Key() : -1;
        _exit(key == 'k' && write(slave, "|", 1) == 1 ? 0 : 3);
    }
    close(raw[1]);
    char ready = 0;
    ASSERT_EQ(read(raw[0], &ready, 1), 1);
    close(raw[0]);
    ASSERT_EQ(write(master, "k", 1), 1);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // What the terminal shows, up to the mark.
    std::string screen;
    char c = 0;
    while (screen.find('|') == std::string::npos && read(master, &c, 1) == 1)
        screen += c;
    EXPECT_EQ(screen, "|");
    close(master);
    close(slave);
}

}  // namespace
