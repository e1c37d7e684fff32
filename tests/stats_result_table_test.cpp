// ZOBE_S's result table: the header and row bytes as the file holds them, the header written
// only at creation, and the append that never leaves half a row (a file-size limit makes the
// writes fail).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>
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
    EXPECT_EQ(Open_Result_Table(&table, path.c_str(), n, static_cast<int>(cells.size())), 1);
    std::string row =
        Format_Result_Row("maps.lst", cells.data(), static_cast<int>(cells.size()), sample_row(n));
    EXPECT_EQ(Write_Result_Row(&table, row), 1);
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

// Runs the table's open and row in a child under a file-size limit of limit bytes; the
// child's status is (Open_Result_Table's result + 1) * 10 + Write_Result_Row's result + 1.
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
            opened == 1
                ? Write_Result_Row(&table, Format_Result_Row("maps.lst", nullptr, 0, sample_row(2)))
                : 0;
        _exit((opened + 1) * 10 + written + 1);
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
    EXPECT_EQ(run_limited(existing, static_cast<long>(before.size()) + 20), 21);
    EXPECT_EQ(read_whole_file(existing), before);

    // A table this run created keeps its header only.
    const std::string created = dir / "created.txt";
    const std::string header = to_crlf(Format_Result_Header(2, 0));
    EXPECT_EQ(run_limited(created, static_cast<long>(header.size()) + 20), 21);
    EXPECT_EQ(read_whole_file(created), header);

    // A header that cannot be written: the new file is not left behind.
    const std::string headless = dir / "headless.txt";
    EXPECT_EQ(run_limited(headless, 10), 1);
    EXPECT_NE(access(headless.c_str(), F_OK), 0);

    // Enough room: the row is there.
    EXPECT_EQ(run_limited(existing, 1 << 20), 22);
    EXPECT_NE(read_whole_file(existing), before);
}

TEST(ResultTable, TableThatCannotBeOpened)
{
    Temp_Dir dir;
    Result_Table table;
    EXPECT_EQ(Open_Result_Table(&table, (dir / "no/such/folder.txt").c_str(), 2, 0), 0);
    EXPECT_EQ(Open_Result_Table(&table, dir.path.c_str(), 2, 0), 0);  // a folder
    EXPECT_EQ(table.stream, nullptr);
}

}  // namespace
