// ZOBE_S's result table: the header, the row, its check, and the locked append that never
// damages the table.
//
// Owns the cell texts. The row is formed in memory and appended in one write under the
// table's lock (core/textfile's append pair); when anything fails exactly this run's bytes are
// cut back. Reports by results only.
#include "programs/stats/result_table.h"

#include <cstdio>
#include <cstring>

#include "core/shared_file.h"
#include "core/system.h"
#include "core/text_format.h"
#include "core/textfile.h"

namespace {

const char HEADER_INPUT[] = "Input\t";
const char HEADER_PAR[] = "Par:%i\t";
const char HEADER_CASES_VAR[] = "Cases\t%Var\t";  // printf's "Cases\t%%Var\t": two cells
const char HEADER_PEAKS[] = "P:%i\t";
const char HEADER_PEAKS_TOTAL[] = "P:0-%i\t";
const char HEADER_COVERAGE[] = "C:%i\t";
const char HEADER_OCCURRENCE[] = "O:%i\t";
const char HEADER_OCCURRENCE_TOTAL[] = "O:0-%i\t";
const char HEADER_DURATION[] = "L:%i\t";
const char HEADER_DURATION_TOTAL[] = "L:0-%i\t";
const char HEADER_OMEGA[] = "Omega:\n";
const char ROW_TEXT_CELL[] = "%s\t";
const char ROW_CASES[] = "%i\t";
const char ROW_VALUE[] = "%5.3f\t";
const char ROW_END[] = "\n";

// Appends printf-formatted text with one argument to s.
template <typename T>
void append(std::string *s, const char *format, T argument)
{
    *s += Format_Text(format, argument);
}

void append_value(std::string *s, const Row_Value &v)
{
    if (v.present) {
        append(s, ROW_VALUE, v.value);
    } else {
        *s += ABSENT_VALUE_TEXT;
        *s += '\t';
    }
}

// A header cell "<prefix><digits>" (P:3, Par:12): 1 when cell is one.
bool is_numbered_cell(const std::string &cell, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    if (cell.size() <= n || cell.compare(0, n, prefix) != 0)
        return false;
    return cell.find_first_not_of("0123456789", n) == std::string::npos;
}

// A first line longer than this is no header: even thousands of extra cells stay below it.
const size_t MAX_HEADER_LENGTH = 1 << 20;

// The table's header when it has none yet, else its check: RESULT_OK when the file then begins
// with a header. What must precede the row (the header, or the line end that
// another program left off the last line) goes to *text_before for the caller's one write.
int settle_header(const Shared_File &f, const Result_Table &table, bool before_row,
                  std::string *text_before)
{
    const long long size = Shared_File_Size(&f);
    if (size < 0)
        return RESULT_CANNOT_READ;
    if (size == 0) {
        if (before_row)
            *text_before = Format_Result_Header(table.n_maps, table.n_par);
        return RESULT_OK;
    }
    std::string line;
    const int read = Read_First_Line(&f, MAX_HEADER_LENGTH, &line);
    if (read == RESULT_CANNOT_READ)
        return RESULT_CANNOT_READ;
    if (read != RESULT_OK || !Check_Result_Header(line))
        return RESULT_TABLE_NOT_A_TABLE;
    if (!before_row)
        return RESULT_OK;
    // Another program (an editor, a spreadsheet) may have left the last line open.
    const int ended = Ends_With_Line_End(&f);
    if (ended < 0)
        return RESULT_CANNOT_READ;
    if (!ended)
        *text_before = "\n";
    return RESULT_OK;
}

// Under the table's lock: the header check, then what must precede the row and the row itself
// (row "" at the open: a look only) in one append. A file this run created and did not write
// goes again.
int append_under_lock(const Result_Table &table, const std::string &row)
{
    Shared_File f;
    if (Open_Append(&f, table.path.c_str()) != RESULT_OK)
        return RESULT_CANNOT_OPEN;
    std::string text;
    const int result = settle_header(f, table, !row.empty(), &text);
    if (result != RESULT_OK) {
        Abandon_Append(&f);
        return result;
    }
    return Commit_Append(&f, text + row);
}

}  // namespace

std::string Format_Result_Header(int n_maps, int n_par)
{
    std::string s = HEADER_INPUT;
    for (int i = 0; i < n_par; i++)
        append(&s, HEADER_PAR, i);
    s += HEADER_CASES_VAR;
    for (int k = 0; k < n_maps; k++)
        append(&s, HEADER_PEAKS, k);
    append(&s, HEADER_PEAKS_TOTAL, n_maps - 1);
    for (int k = 0; k < n_maps; k++)
        append(&s, HEADER_COVERAGE, k);
    for (int k = 0; k < n_maps; k++)
        append(&s, HEADER_OCCURRENCE, k);
    append(&s, HEADER_OCCURRENCE_TOTAL, n_maps - 1);
    for (int k = 0; k < n_maps; k++)
        append(&s, HEADER_DURATION, k);
    append(&s, HEADER_DURATION_TOTAL, n_maps - 1);
    s += HEADER_OMEGA;
    return s;
}

std::string Format_Result_Row(const char *map_file_name, char *const *extra, int n_extra,
                              const Microstate_Row &row)
{
    std::string s;
    append(&s, ROW_TEXT_CELL, map_file_name);
    for (int i = 0; i < n_extra; i++)
        append(&s, ROW_TEXT_CELL, extra[i]);
    append(&s, ROW_CASES, row.cases);
    append_value(&s, row.explained_variance);
    for (const Row_Value &v : row.peaks)
        append_value(&s, v);
    append_value(&s, row.peaks_total);
    for (const Row_Value &v : row.coverage)
        append_value(&s, v);
    for (const Row_Value &v : row.occurrence)
        append_value(&s, v);
    append_value(&s, row.occurrence_total);
    for (const Row_Value &v : row.duration)
        append_value(&s, v);
    append_value(&s, row.duration_total);
    append_value(&s, row.omega);
    s += ROW_END;
    return s;
}

int Check_Result_Header(const std::string &line)
{
    int n_maps = 0, n_par = 0;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        const std::string cell = line.substr(start, tab - start);
        n_maps += is_numbered_cell(cell, "P:") ? 1 : 0;
        n_par += is_numbered_cell(cell, "Par:") ? 1 : 0;
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    // The counts fix the whole header: the line must be the one they give.
    if (n_maps < 1)
        return 0;
    return Format_Result_Header(n_maps, n_par) == line + "\n" ? 1 : 0;
}

int Open_Result_Table(Result_Table *table, const char *path, int n_maps, int n_par)
{
    table->path = path;
    table->n_maps = n_maps;
    table->n_par = n_par;
    // Nothing there yet: nothing to check, and nothing is made before the row.
    if (!File_Exists(path))
        return RESULT_OK;
    return append_under_lock(*table, "");
}

int Write_Result_Row(Result_Table *table, const std::string &row)
{
    return append_under_lock(*table, row);
}

int Check_Result_Cell(const char *text)
{
    return std::strpbrk(text, "\t\r\n") == nullptr ? 1 : 0;
}
