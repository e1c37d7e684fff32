// ZOBE_S's result table: the header, the row, its check, and the locked append that never
// damages the table.
//
// Owns the cell texts. The row is formed in memory and appended in one write under the
// table's lock (core/textfile's append pair); when anything fails exactly this run's bytes are
// cut back. Reports by results only.
#include "programs/stats/result_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/shared_file.h"
#include "core/system.h"
#include "core/text_format.h"
#include "core/textfile.h"
#include "core/value_reader.h"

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

// How much of the first line is looked at: every header, even of thousands of extra cells.
const size_t MAX_HEADER_LENGTH = 1 << 20;

// What separates the values of a recording's line.
const char CELL_BLANKS[] = " \t";

// A recording's line: values only (a value too large for 4-byte reals is one all the same), from
// at, which is no blank, on. A row names its model-map file first, a comment has words.
bool is_numbers_only(const std::string &line, size_t at)
{
    while (at != std::string::npos) {
        const size_t end = std::min(line.find_first_of(CELL_BLANKS, at), line.size());
        float value;
        if (Parse_Real(line.data() + at, end - at, &value) == REAL_NOT_A_NUMBER)
            return false;
        at = line.find_first_not_of(CELL_BLANKS, end);
    }
    return true;
}

// The table's header when it has none yet, else the look at its first line: RESULT_OK when the
// file is a table. What must precede the row (the header, or the line end that
// another program left off the last line) goes to *text_before for the caller's one write.
int settle_header(const Shared_File &f, const Result_Table &table, bool before_row,
                  std::string *text_before)
{
    const long long text_end = Shared_File_Text_End(&f);
    if (text_end < 0)
        return RESULT_CANNOT_READ;
    if (text_end == 0) {  // empty, or a Ctrl-Z alone
        if (before_row)
            *text_before = Format_Result_Header(table.n_maps, table.n_par);
        return RESULT_OK;
    }
    std::string line;
    // A longer first line is judged by its start.
    if (Read_First_Line(&f, MAX_HEADER_LENGTH, &line) == RESULT_CANNOT_READ)
        return RESULT_CANNOT_READ;
    if (!Check_Table_First_Line(line))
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
    const int opened = Open_Append(&f, table.path.c_str());
    if (opened == APPEND_DATA_AFTER_CTRL_Z)
        return RESULT_TABLE_DATA_AFTER_CTRL_Z;
    if (opened != RESULT_OK)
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

int Check_Table_First_Line(const std::string &line)
{
    for (const char c : line)
        if ((unsigned char)c < ' ' ? c != '\t' : c == '\x7f')
            return 0;  // a binary file (NUL of UTF-16 too); CR and LF end the line
    const size_t at = line.find_first_not_of(CELL_BLANKS);
    if (at == std::string::npos)
        return 1;
    if (line.compare(at, 2, "//") == 0)
        return 0;
    return is_numbers_only(line, at) ? 0 : 1;
}

int Open_Result_Table(Result_Table *table, const char *path, int n_maps, int n_par)
{
    table->path = path;
    table->n_maps = n_maps;
    table->n_par = n_par;
    table->in_place = 0;
    switch (Get_Append_Target(path)) {
    case SHARED_FILE_ABSENT: return RESULT_OK;  // nothing to look at, and nothing made yet
    case SHARED_FILE_REGULAR: return append_under_lock(*table, "");
    case SHARED_FILE_STREAM:
        // Opened only for the row: a pipe opened and closed now would end its reader's input.
        table->in_place = 1;
        return RESULT_OK;
    default: return RESULT_CANNOT_OPEN;
    }
}

int Write_Result_Row(Result_Table *table, const std::string &row)
{
    if (!table->in_place || Get_Append_Target(table->path.c_str()) != SHARED_FILE_STREAM)
        return append_under_lock(*table, row);
    // A pipe waits here for its reader, as the shell's redirection does.
    FILE *stream = Open_Text_File(table->path.c_str(), "a");
    if (!stream)
        return RESULT_CANNOT_OPEN;
    const bool put = std::fputs(row.c_str(), stream) >= 0;
    return std::fclose(stream) == 0 && put ? RESULT_OK : RESULT_CANNOT_WRITE;
}

int Check_Result_Cell(const char *text)
{
    return std::strpbrk(text, "\t\r\n") == nullptr ? 1 : 0;
}
