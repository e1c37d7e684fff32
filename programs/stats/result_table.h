// ZOBE_S's result table: a tab-separated text file (CR LF) that collects one row of
// microstate statistics per run, for a spreadsheet, R or pandas.
//
// Layout with n model maps and p extra cells: Input, Par:0 ... Par:p-1, Cases, %Var, P:0 ...
// P:n-1, P:0-(n-1), C:0 ... C:n-1, O:0 ... O:n-1, O:0-(n-1), L:0 ... L:n-1, L:0-(n-1), Omega:.
// The header is written with the first row of a new (or empty) file; a row ends with a tab
// before its line end, so it carries one more tab than the header. Numbers are "%5.3f"; a value that does not
// exist (the mean duration of a map that never occurs) is "---".
// The table is shared by the runs that append to it: each run holds its lock from the look at
// its first line through the append and any cut-back, so two runs that create one table write
// one header and a failed row takes back only its own bytes. A file that is no table (a recording,
// a list or a binary file given in the table's place) is never written to; any other text is
// taken as a table, whatever its header says. A final Ctrl-Z (a DOS tool's) ends the table: the
// row goes before it, where readers see it; a table that goes on after a Ctrl-Z is refused. A pipe or a device is written in place: no
// header, no look before the row and nothing taken back.
// Owns the table's texts. Nothing here prints or exits: the routines report by their results
// (core/result.h).
#ifndef ZOBE_PROGRAMS_STATS_RESULT_TABLE_H
#define ZOBE_PROGRAMS_STATS_RESULT_TABLE_H

#include <string>

#include "core/result.h"
#include "programs/stats/microstats.h"

// The table of one run: where it is and the header it gets when the run creates it.
struct Result_Table {
    std::string path;
    int n_maps = 0;
    int n_par = 0;
    int in_place = 0;  // a pipe or a character device
};

// The results of the open and the row: RESULT_OK (checked, or the row appended),
// RESULT_CANNOT_OPEN (the file cannot be opened or created), RESULT_CANNOT_READ (the header
// cannot be read), RESULT_CANNOT_WRITE (a write failed: nothing of it stays, and a new file
// goes), or the table's own:
enum {
    RESULT_TABLE_NOT_A_TABLE = RESULT_OWN_CAUSES,  // the file is no table (its first line):
                                                   // it is left untouched
    RESULT_TABLE_DATA_AFTER_CTRL_Z = RESULT_OWN_CAUSES - 1  // data follow a Ctrl-Z, where its
                                                            // readers stop: left untouched
};

// Checks the table at path before the run's work, creating and writing nothing: no file is fine
// when its folder takes a new one (RESULT_CANNOT_OPEN when it is missing or may not be
// written), an empty one too (the row gives either its header); an existing file must be one
// this user may write whose first line of text (Read_First_Line, core/shared_file.h: past a
// byte-order mark and blank lines) passes Check_Table_First_Line and whose text does not go
// on after a Ctrl-Z (RESULT_TABLE_DATA_AFTER_CTRL_Z). A pipe or a character
// device is only looked up, never opened before the row. The file is not held open: the row
// opens it again.
int Open_Result_Table(Result_Table *table, const char *path, int n_maps, int n_par);

// 0 when the first line of a file (without its line end) shows it is no table: it holds numbers
// only (a recording), begins, after blanks, with "//" (a list or a model-map file), or holds a
// control byte other than a tab (a binary file); else 1. A header renamed or added to, a
// comment line above it, a row first (of a table without a header): a table.
int Check_Table_First_Line(const std::string &line);

// The header line (LF; the text layer writes CR LF).
std::string Format_Result_Header(int n_maps, int n_par);

// The row of one run: the model-map file name, the n_extra extra cells verbatim, then the values.
std::string Format_Result_Row(const char *map_file_name, char *const *extra, int n_extra,
                              const Microstate_Row &row);

// Appends the row in one write after checking the first line again (a table emptied or
// removed meanwhile gets its header first), with a line end first when the table's last line
// has none. RESULT_OK when everything reached the file; RESULT_CANNOT_WRITE when a write failed
// and this run's bytes were cut back; the other codes as at the open. A pipe or a device takes
// the row alone, as it stands; a pipe is opened then, and waits for its reader.
int Write_Result_Row(Result_Table *table, const std::string &row);

// 1 when the text can stand in one cell: no tab, CR or LF, which would split the row.
int Check_Result_Cell(const char *text);

#endif
