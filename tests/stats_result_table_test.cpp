// ZOBE_S's result table: the header and row bytes as the file holds them, the header written
// only at creation, the append that never leaves half a row (a file-size limit makes the
// writes fail), runs that share one table at once, and files that are no result table.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"
#include "programs/stats/result_table.h"
#include "test_files.h"

namespace {

using zobe_test::read_whole_file;
using zobe_test::Temp_Dir;
using zobe_test::to_crlf;
using zobe_test::write_whole_file;

Row_Value value(double v)
{
    Row_Value r;
    r.value = v;
    r.present = 1;
    return r;
}

const Row_Value ABSENT;

// A row of n maps whose values make every cell different and show the formats: a value of
// 1000 or more, a negative one and an absent mean duration.
Microstate_Row sample_row(int n)
{
    Microstate_Row row;
    row.cases = 6;
    row.explained_variance = value(0.81249);
    for (int k = 0; k < n; k++) {
        row.peaks.push_back(value(4.5 + k));
        row.coverage.push_back(value(0.1 * (k + 1)));
        row.occurrence.push_back(value(k == 0 ? 0.0 : -0.25 * k));
        row.duration.push_back(k == 1 ? ABSENT : value(1234.5678 + k));
    }
    row.peaks_total = value(12.0);
    row.occurrence_total = value(-1.5);
    row.duration_total = value(1000.0);
    row.omega = value(5.0625);
    return row;
}

// The table of one run: opened (created when absent), the row appended and closed.
std::string write_run(const std::string &path, int n, std::vector<std::string> extra)
{
    std::vector<char *> cells;
    for (std::string &e : extra)
        cells.push_back(&e[0]);
    Result_Table table;
    EXPECT_EQ(Open_Result_Table(&table, path.c_str(), n, static_cast<int>(cells.size())),
              RESULT_OK);
    std::string row =
        Format_Result_Row("maps.lst", cells.data(), static_cast<int>(cells.size()), sample_row(n));
    EXPECT_EQ(Write_Result_Row(&table, row), RESULT_OK);
    return read_whole_file(path);
}

TEST(ResultTable, HeaderAndRowBytes)
{
    Temp_Dir dir;
    const std::string header2 = "Input\tCases\t%Var\tP:0\tP:1\tP:0-1\tC:0\tC:1\tO:0\tO:1\tO:0-1\t"
                                "L:0\tL:1\tL:0-1\tOmega:\n";
    const std::string row2 = "maps.lst\t6\t0.812\t4.500\t5.500\t12.000\t0.100\t0.200\t0.000\t"
                             "-0.250\t-1.500\t1234.568\t---\t1000.000\t5.062\t\n";
    EXPECT_EQ(write_run(dir / "t2.txt", 2, {}), to_crlf(header2 + row2));
    // A second run appends its row only, whatever the header says.
    EXPECT_EQ(write_run(dir / "t2.txt", 2, {"x y", "7"}),
              to_crlf(header2 + row2 + "maps.lst\tx y\t7" + row2.substr(8)));

    const std::string header4 = "Input\tPar:0\tPar:1\tCases\t%Var\tP:0\tP:1\tP:2\tP:3\tP:0-3\t"
                                "C:0\tC:1\tC:2\tC:3\tO:0\tO:1\tO:2\tO:3\tO:0-3\t"
                                "L:0\tL:1\tL:2\tL:3\tL:0-3\tOmega:\n";
    const std::string row4 = "maps.lst\tsubject 1\t-3\t6\t0.812\t4.500\t5.500\t6.500\t7.500\t"
                             "12.000\t0.100\t0.200\t0.300\t0.400\t0.000\t-0.250\t-0.500\t-0.750\t"
                             "-1.500\t1234.568\t---\t1236.568\t1237.568\t1000.000\t5.062\t\n";
    EXPECT_EQ(write_run(dir / "t4.txt", 4, {"subject 1", "-3"}), to_crlf(header4 + row4));
    EXPECT_EQ(Format_Result_Header(4, -1), Format_Result_Header(4, 0));
    // One more tab in a row than in its header.
    EXPECT_EQ(std::count(row4.begin(), row4.end(), '\t'),
              std::count(header4.begin(), header4.end(), '\t') + 1);
}

// Absent values of a row that has no data at all (no file): "---", never "nan" or "inf".
TEST(ResultTable, AbsentValuesAreDashes)
{
    Microstate_Row row;
    row.peaks.assign(2, ABSENT);
    row.coverage.assign(2, ABSENT);
    row.occurrence.assign(2, ABSENT);
    row.duration.assign(2, ABSENT);
    EXPECT_EQ(Format_Result_Row("m", nullptr, 0, row),
              "m\t0\t---\t---\t---\t---\t---\t---\t---\t---\t---\t---\t---\t---\t---\t\n");
}

TEST(ResultTable, CellsWithTabsOrLineEndsAreRefused)
{
    for (const char *ok : {"", "a b", "subject;1", "x,y"})
        EXPECT_EQ(Check_Result_Cell(ok), 1) << ok;
    for (const char *bad : {"a\tb", "a\rb", "a\n", "\t"})
        EXPECT_EQ(Check_Result_Cell(bad), 0);
}

// The status of run_limited's child for the results of the open and the row (RESULT_OK: no
// row): each result is 0 or a cause above RESULT_OWN_CAUSES - 6, so both fit one status byte.
int codes(int opened, int written)
{
    return -opened * 16 - written;
}

// Runs the table's open and row in a child under a file-size limit of limit bytes; the
// child's status tells both results (codes).
int run_limited(const std::string &path, long limit)
{
    auto body = [&] {
        std::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails instead of killing
        struct rlimit r;
        r.rlim_cur = r.rlim_max = static_cast<rlim_t>(limit);
        setrlimit(RLIMIT_FSIZE, &r);
        Result_Table table;
        int opened = Open_Result_Table(&table, path.c_str(), 2, 0);
        int written =
            opened == RESULT_OK
                ? Write_Result_Row(&table, Format_Result_Row("maps.lst", nullptr, 0, sample_row(2)))
                : RESULT_OK;
        _exit(codes(opened, written));
    };
    return zobe_test::run_in_child(body, "").status;
}

// Fault: a row that could not be written completely left part of itself in the table, and a
// failed write was reported as success. Now the table is cut back to its size before the run.
TEST(ResultTable, FailedAppendLeavesTheTableAsItWas)
{
    Temp_Dir dir;
    const std::string existing = dir / "existing.txt";
    const std::string before = to_crlf(Format_Result_Header(2, 0) + "earlier\trow\t\n");
    write_whole_file(existing, before);
    EXPECT_EQ(run_limited(existing, static_cast<long>(before.size()) + 20),
              codes(RESULT_OK, RESULT_CANNOT_WRITE));
    EXPECT_EQ(read_whole_file(existing), before);

    // A new table gets its header with the first row: a run whose row fails leaves no file,
    // even when the header alone would have fitted.
    for (long room : {static_cast<long>(Format_Result_Header(2, 0).size()) + 20, 10L}) {
        const std::string created = dir / "created.txt";
        EXPECT_EQ(run_limited(created, room), codes(RESULT_OK, RESULT_CANNOT_WRITE));
        EXPECT_NE(access(created.c_str(), F_OK), 0);
    }

    // Enough room: the row is there.
    EXPECT_EQ(run_limited(existing, 1 << 20), codes(RESULT_OK, RESULT_OK));
    EXPECT_NE(read_whole_file(existing), before);
}

// ---- runs sharing one table ---------------------------------------------------------------

// A child process running body, which ends it with _exit; an alarm ends one that hangs.
pid_t start_child(const std::function<void()> &body)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(zobe_test::CHILD_ALARM_SECONDS);
        body();
        _exit(99);
    }
    return pid;
}

int wait_child(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

long file_size(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::string row_of(const std::string &name)
{
    return Format_Result_Row(name.c_str(), nullptr, 0, sample_row(2));
}

// One run's open and row in this (child) process, its row's write made to fail when fail is
// set: a file-size limit 20 bytes beyond the table's size just before the row, so part of the
// row reaches the file (or none, when others grew the table past the limit meanwhile).
int run_one(const std::string &path, const std::string &name, bool fail)
{
    Result_Table table;
    const int opened = Open_Result_Table(&table, path.c_str(), 2, 0);
    if (opened != RESULT_OK)
        return codes(opened, RESULT_OK);
    if (fail) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit r;
        r.rlim_cur = r.rlim_max = static_cast<rlim_t>(file_size(path) + 20);
        setrlimit(RLIMIT_FSIZE, &r);
    }
    return codes(opened, Write_Result_Row(&table, row_of(name)));
}

// Fault: a run whose row could not be written cut the table back to the size it had when the
// run opened it, before its statistics pass, deleting the rows that other runs had appended
// meanwhile (each of which had ended as a success). Only the failing run's bytes go now.
TEST(ResultTable, FailedRowTakesBackOnlyItsOwnBytes)
{
    Temp_Dir dir;
    const std::string path = dir / "t.txt";
    int opened[2], go[2];
    ASSERT_EQ(pipe(opened), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t failing = start_child([&] {
        close(opened[0]);
        close(go[1]);
        Result_Table table;
        const int open_result = Open_Result_Table(&table, path.c_str(), 2, 0);
        char c = 'o';
        if (write(opened[1], &c, 1) != 1 || read(go[0], &c, 1) < 0)
            _exit(98);
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit r;
        r.rlim_cur = r.rlim_max = static_cast<rlim_t>(file_size(path) + 20);
        setrlimit(RLIMIT_FSIZE, &r);
        _exit(codes(open_result, Write_Result_Row(&table, row_of("failing"))));
    });
    close(opened[1]);
    close(go[0]);
    char c;
    ASSERT_EQ(read(opened[0], &c, 1), 1);  // the failing run has opened the table
    std::string expected = to_crlf(Format_Result_Header(2, 0));
    for (int i = 0; i < 8; i++) {
        const std::string name = "run" + std::to_string(i);
        EXPECT_EQ(wait_child(start_child([&] { _exit(run_one(path, name, false)); })),
                  codes(RESULT_OK, RESULT_OK));
        expected += to_crlf(row_of(name));
    }
    close(go[1]);  // now the failing run writes its row
    close(opened[0]);
    EXPECT_EQ(wait_child(failing), codes(RESULT_OK, RESULT_CANNOT_WRITE));
    EXPECT_EQ(read_whole_file(path), expected);
}

// Many runs on one new table at once, every third failing its row: one header, first, and
// exactly the rows of the runs that succeeded, each whole. (Before, two creators could both
// write the header, and a failing run could cut away rows of the others.)
TEST(ResultTable, RunsAtOnceOnOneNewTable)
{
    const int runs = 12;
    for (int round = 0; round < 5; round++) {
        SCOPED_TRACE(round);
        Temp_Dir dir;
        const std::string path = dir / "t.txt";
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < runs; i++)
            children.push_back(start_child([&] {
                close(gate[1]);
                char c;
                if (read(gate[0], &c, 1) < 0)  // all start when the gate closes
                    _exit(98);
                _exit(run_one(path, "run" + std::to_string(i), i % 3 == 2));
            }));
        close(gate[0]);
        close(gate[1]);
        std::vector<std::string> rows;
        for (int i = 0; i < runs; i++) {
            const int status = wait_child(children[(size_t)i]);
            if (i % 3 == 2) {
                EXPECT_EQ(status, codes(RESULT_OK, RESULT_CANNOT_WRITE)) << i;
            } else {
                EXPECT_EQ(status, codes(RESULT_OK, RESULT_OK)) << i;
                rows.push_back(to_crlf(row_of("run" + std::to_string(i))));
            }
        }
        const std::string header = to_crlf(Format_Result_Header(2, 0));
        const std::string table = read_whole_file(path);
        ASSERT_EQ(table.compare(0, header.size(), header), 0) << table;
        std::vector<std::string> found;
        for (size_t at = header.size(); at < table.size();) {
            const size_t end = table.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << table;
            found.push_back(table.substr(at, end + 2 - at));
            at = end + 2;
        }
        std::sort(rows.begin(), rows.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, rows) << table;
    }
}

// A file that exists and is empty is what a run that has just created the table shows to a
// second run: the header goes in then, once (before, a run that found the file took it as a
// table with its header and wrote none).
TEST(ResultTable, EmptyTableGetsItsHeader)
{
    Temp_Dir dir;
    const std::string path = dir / "t.txt";
    write_whole_file(path, "");
    EXPECT_EQ(write_run(path, 2, {}), to_crlf(Format_Result_Header(2, 0) + row_of("maps.lst")));
}

// ---- files that are no result table ----------------------------------------------------------

// The first line tells a table from a file that is none: a recording (numbers only), a list or
// model-map file ("//" first) or a binary file (control bytes). Any other text is a table,
// whatever its header says. Faults guarded: every first line but the exact header this program
// writes was refused, so a table with a renamed column, a trailing tab or a comment line above
// its header ended the run, though the row loses nothing there; then a first line that began
// with a digit was refused, a row of a table without a header (a model-map file named by
// number) or a comment such as "3 subjects, run 2".
TEST(ResultTable, FirstLineCheck)
{
    const std::string header2 = Format_Result_Header(2, 0);
    const std::string header4 = Format_Result_Header(4, 3);
    const struct {
        std::string line;
        int is_table;
    } cases[] = {
        {header2.substr(0, header2.size() - 1), 1},
        {header4.substr(0, header4.size() - 1), 1},
        {"", 1},
        {"Input", 1},
        {"Input\tsomething", 1},
        {header2.substr(0, header2.size() - 1) + "\t", 1},  // a trailing tab
        {"Subject\tCases\t%Var\tP:0\tP:1", 1},              // a renamed column
        {"# study A, 250 Hz", 1},                           // a comment line above the header
        {"Results of the first study", 1},
        {"  Input\tCases", 1},
        {"-x", 1},
        {"01.mmp\t6\t0.812\t4.500\t5.500\t12.000\t", 1},  // a row: no header
        {"3 subjects, run 2", 1},
        {"1st study", 1},
        {"1 -1 0 x", 1},
        {"1,5 2,5", 1},  // no values of a recording: the comma ends them
        {"1 -1 0", 0},
        {"  -0.5\t2", 0},
        {".5 1", 0},
        {"+3", 0},
        {"1e-3\t2.5E+2\t", 0},
        {"1e40 7", 0},  // beyond 4-byte reals: a recording all the same
        {"//GENERAL", 0},
        {" //FILES", 0},
        {std::string("\xff\xfe"
                     "I\0n",
                     5),
         0},  // UTF-16
        {"Input\x01", 0},
        {"Input\x7f", 0},
        {"\x1b[2J", 0},
        {"Input\vCases", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Check_Table_First_Line(c.line), c.is_table) << c.line;
}

// Fault: "zobe_s s01.mmp 4 s01.eeg 250" appended a row to the EEG file. A file that is no
// table is refused and left byte for byte as it was, and so is a table that goes on after a
// Ctrl-Z; a table whose header ends in LF or a lone CR is a table, and so is any other text
// (the row goes after it, a line end first).
TEST(ResultTable, FileThatIsNoTableIsLeftAlone)
{
    Temp_Dir dir;
    const std::string header = Format_Result_Header(2, 0);
    const std::string lone_cr = header.substr(0, header.size() - 1) + "\rold\trow\t\r";
    const struct {
        std::string bytes;
        int result;
    } cases[] = {
        {"1 -1 0\r\n2 -2 0\r\n", RESULT_TABLE_NOT_A_TABLE},
        {"//GENERAL\r\n  TOTAL_MAPS  : 3\r\n", RESULT_TABLE_NOT_A_TABLE},
        {std::string("\xff\xfe\0\0binary", 10), RESULT_TABLE_NOT_A_TABLE},
        {std::string(5000, '7'), RESULT_TABLE_NOT_A_TABLE},
        {"x" + std::string((1 << 20) + 10, '1') + "\x01", RESULT_OK},  // judged by its start
        {header + "old\trow\t\n", RESULT_OK},
        {lone_cr, RESULT_OK},
        {"Subject\tCases\n", RESULT_OK},
        {"01.mmp\t6\t0.812\t\r\n", RESULT_OK},
        // Two tables joined with cat, the first ending in a Ctrl-Z: a row at the end would
        // not be read.
        {header + "a\trow\t\r\n\x1a" + header + "b\trow\t\r\n", RESULT_TABLE_DATA_AFTER_CTRL_Z},
        {"# study A\r\n" + header, RESULT_OK},
        // Fault guarded: a recording or a list was judged by a first line its readers pass
        // over (a byte-order mark before it, or blank), and took a row.
        {"\xEF\xBB\xBF"
         "1 -1 0\r\n2 -2 0\r\n",
         RESULT_TABLE_NOT_A_TABLE},
        {"\xEF\xBB\xBF//GENERAL\r\n  TOTAL_MAPS  : 3\r\n", RESULT_TABLE_NOT_A_TABLE},
        {"\r\n \t\r\n1 -1 0\r\n2 -2 0\r\n", RESULT_TABLE_NOT_A_TABLE},
        {"\r\n" + header, RESULT_OK},
        {"\xEF\xBB\xBF" + header, RESULT_OK},
    };
    for (const auto &c : cases) {
        const std::string path = dir / "t.txt";
        write_whole_file(path, c.bytes);
        Result_Table table;
        EXPECT_EQ(Open_Result_Table(&table, path.c_str(), 2, 0), c.result) << c.bytes.substr(0, 40);
        EXPECT_EQ(read_whole_file(path), c.bytes);
        // A row on a table that stopped being one meanwhile is refused the same way.
        table.path = path;
        table.n_maps = 2;
        const int written = Write_Result_Row(&table, row_of("late"));
        EXPECT_EQ(written, c.result) << c.bytes.substr(0, 40);
        const char last = c.bytes.back();
        if (c.result != RESULT_OK)
            EXPECT_EQ(read_whole_file(path), c.bytes);
        else
            EXPECT_EQ(read_whole_file(path), c.bytes +
                                                 (last == '\n' || last == '\r' ? "" : "\r\n") +
                                                 to_crlf(row_of("late")));
    }
}

// Fault: a row appended to a table whose last line had no line end was glued onto that line.
// The line end (CR LF) comes first now, and goes again with a row that fails. Fault guarded:
// a row after a final Ctrl-Z (DOS tools leave one) went behind it, where readers, which stop at
// a Ctrl-Z, never see it; it goes in the Ctrl-Z's place now (a table of nothing but a Ctrl-Z is
// an empty one), and a row that fails puts the Ctrl-Z back.
TEST(ResultTable, LastLineWithoutLineEndIsEndedFirst)
{
    Temp_Dir dir;
    const std::string path = dir / "t.txt";
    const std::string header = to_crlf(Format_Result_Header(2, 0));
    const std::string row = to_crlf(row_of("maps.lst"));
    const struct {
        std::string before, after;
    } cases[] = {
        {header + "old\trow\t", header + "old\trow\t\r\n" + row},
        {header + "old\trow\t\r\n\x1a", header + "old\trow\t\r\n" + row},
        {header + "old\trow\t\x1a", header + "old\trow\t\r\n" + row},
        {header + "old\trow\t\r\n\x1a\r\n", header + "old\trow\t\r\n" + row},
        {"\x1a", header + row},
        {"\x1a\r\n", header + row},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.before));
        write_whole_file(path, c.before);
        EXPECT_EQ(write_run(path, 2, {}), c.after);

        write_whole_file(path, c.before);
        EXPECT_EQ(run_limited(path, static_cast<long>(c.before.size()) + 1),
                  codes(RESULT_OK, RESULT_CANNOT_WRITE));
        EXPECT_EQ(read_whole_file(path), c.before);
    }
}

// The check before the pass makes no file: a table that is not there is first made by its
// row; one that cannot be made there is refused at once. Faults guarded: the check created the
// file a dangling link names, which a run that failed in its pass left behind empty; a table
// in a missing folder passed the check and failed only after the pass.
TEST(ResultTable, TableThatCannotBeOpened)
{
    Temp_Dir dir;
    write_whole_file(dir / "file", "");
    for (const std::string &path : {dir / "no/such/folder.txt", dir / "file/t.txt", dir.path}) {
        Result_Table table;
        EXPECT_EQ(Open_Result_Table(&table, path.c_str(), 2, 0), RESULT_CANNOT_OPEN) << path;
    }
    Result_Table table;
    const std::string link = dir / "link.txt";
    ASSERT_EQ(symlink("target.txt", link.c_str()), 0);
    EXPECT_EQ(Open_Result_Table(&table, link.c_str(), 2, 0), RESULT_OK);
    EXPECT_NE(access((dir / "target.txt").c_str(), F_OK), 0) << "the check made a file";
    const std::string lost = dir / "lost.txt";
    ASSERT_EQ(symlink("gone/target.txt", lost.c_str()), 0);
    EXPECT_EQ(Open_Result_Table(&table, lost.c_str(), 2, 0), RESULT_CANNOT_OPEN);
}

// A pipe takes the row as it stands, opened only for it: no header, no look before. Fault
// guarded: a FIFO was refused, and before that its look opened and closed it (its reader saw
// the end) and the row went into the pipe with nobody to read it.
TEST(ResultTable, PipeTakesTheRowInPlace)
{
    Temp_Dir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int got[2];
    ASSERT_EQ(pipe(got), 0);
    const pid_t reader = start_child([&] {
        close(got[0]);
        // The reader's open waits for the writer: it returns only once the row's open came.
        const int fd = open(fifo.c_str(), O_RDONLY);
        char buf[4096];
        for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;)
            if (write(got[1], buf, (size_t)n) != n)
                _exit(3);
        _exit(0);
    });
    close(got[1]);
    Result_Table table;
    EXPECT_EQ(Open_Result_Table(&table, fifo.c_str(), 2, 0), RESULT_OK);
    EXPECT_EQ(Write_Result_Row(&table, row_of("piped")), RESULT_OK);
    std::string row;
    char buf[4096];
    for (ssize_t n; (n = read(got[0], buf, sizeof buf)) > 0;)
        row.append(buf, (size_t)n);
    close(got[0]);
    EXPECT_EQ(wait_child(reader), 0);
    EXPECT_EQ(row, to_crlf(row_of("piped")));
}

}  // namespace
