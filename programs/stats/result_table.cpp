// ZOBE_S's result table: the header, the row, and the append that never damages the table.
//
// Owns the cell texts. The row is formed in memory and handed to the text layer in one write;
// when anything fails the file is truncated to the size it had before the row. Reports by
// results only.
#include "programs/stats/result_table.h"

#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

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

// Size of the file in bytes, or -1.
long long file_size(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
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

int Open_Result_Table(Result_Table *table, const char *path, int n_maps, int n_par)
{
    table->path = path;
    table->stream = nullptr;
    table->size_before_row = 0;
    const bool existed = File_Exists(path) != 0;
    FILE *stream = Open_Text_File(path, "a");
    if (stream == nullptr)
        return RESULT_TABLE_CANNOT_OPEN;
    if (!existed) {
        const std::string header = Format_Result_Header(n_maps, n_par);
        bool ok = std::fwrite(header.data(), 1, header.size(), stream) == header.size();
        ok = std::fflush(stream) == 0 && ok;
        if (!ok) {
            // A table that this run created and could not even head is not left behind.
            std::fclose(stream);
            std::remove(path);
            return RESULT_TABLE_CANNOT_WRITE;
        }
    }
    table->size_before_row = file_size(path);
    if (table->size_before_row < 0) {
        std::fclose(stream);
        return RESULT_TABLE_CANNOT_OPEN;
    }
    table->stream = stream;
    return RESULT_TABLE_OPEN;
}

int Write_Result_Row(Result_Table *table, const std::string &row)
{
    if (table->stream == nullptr)
        return 0;
    bool ok = std::fwrite(row.data(), 1, row.size(), table->stream) == row.size();
    ok = std::fflush(table->stream) == 0 && ok;
    // The text layer reports a write that failed late only here.
    ok = std::fclose(table->stream) == 0 && ok;
    table->stream = nullptr;
    if (ok)
        return 1;
    // Whatever part of the row reached the file goes again.
    if (truncate(table->path.c_str(), static_cast<off_t>(table->size_before_row)) != 0)
        return -1;
    return 0;
}

int Check_Result_Cell(const char *text)
{
    return std::strpbrk(text, "\t\r\n") == nullptr ? 1 : 0;
}
