// ZOBE_S's result table: a tab-separated text file (CR LF) that collects one row of
// microstate statistics per run, for a spreadsheet, R or pandas.
//
// Layout with n model maps and p extra cells: Input, Par:0 ... Par:p-1, Cases, %Var, P:0 ...
// P:n-1, P:0-(n-1), C:0 ... C:n-1, O:0 ... O:n-1, O:0-(n-1), L:0 ... L:n-1, L:0-(n-1), Omega:.
// The header is written only when the file is created; a row ends with a tab before its line
// end, so it carries one more tab than the header. Numbers are "%5.3f"; a value that does not
// exist (the mean duration of a map that never occurs) is "---".
// Owns the table's texts. Nothing here prints or exits: the routines report by their results,
// and a failed row leaves the table exactly as it was before the run.
#ifndef ZOBE_PROGRAMS_STATS_RESULT_TABLE_H
#define ZOBE_PROGRAMS_STATS_RESULT_TABLE_H

#include <cstdio>
#include <string>

#include "programs/stats/microstats.h"

// The open table of one run.
struct Result_Table {
    FILE *stream = nullptr;
    std::string path;
    long long size_before_row = 0;  // bytes before this run's row: a failed row is cut back
};

enum {
    RESULT_TABLE_OPEN = 1,
    RESULT_TABLE_CANNOT_OPEN = 0,    // the file cannot be opened or created
    RESULT_TABLE_CANNOT_WRITE = -1,  // created, but its header could not be written (removed)
};

// Opens the table at path for appending; a file that does not exist yet is created with the
// header for n_maps model maps and n_par extra cells (0 or less: none) and the header is
// flushed at once, so it stays when the run ends before its row.
int Open_Result_Table(Result_Table *table, const char *path, int n_maps, int n_par);

// The header line (LF; the text layer writes CR LF).
std::string Format_Result_Header(int n_maps, int n_par);

// The row of one run: the model-map file name, the n_extra extra cells verbatim, then the values.
std::string Format_Result_Row(const char *map_file_name, char *const *extra, int n_extra,
                              const Microstate_Row &row);

// Appends the row in one write, flushes and closes the table. 1 when everything reached the
// file; 0 when a write, the flush or the close failed and the table was cut back to
// size_before_row (never half a row); -1 when even the cut failed. The stream is closed.
int Write_Result_Row(Result_Table *table, const std::string &row);

// 1 when the text can stand in one cell: no tab, CR or LF, which would split the row.
int Check_Result_Cell(const char *text);

#endif
