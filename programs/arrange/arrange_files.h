// ZOBE_A's files: reading the solution blocks of model-map files and of the template list,
// reading a model-map file whole before it is rewritten, and writing the template list and
// the rewritten model-map files.
//
// Owns ZOBE_A's texts of the list readers and of its writers. Every failure ends the program
// through the exit routines (status 1); a file is replaced only through a temporary file
// renamed over it once complete, so a failed write leaves it exactly as it was.
#ifndef ZOBE_PROGRAMS_ARRANGE_ARRANGE_FILES_H
#define ZOBE_PROGRAMS_ARRANGE_ARRANGE_FILES_H

#include "programs/arrange/arrange_state.h"
#include "programs/common/listfile.h"

// ZOBE_A's texts of the list readers.
extern const List_Texts ARRANGE_LIST_TEXTS;
// PROTOTYPES headers of a file that ZOBE_A passes at most (the 21st ends the program).
enum { ARRANGE_HEADER_LIMIT = 20 };

// Reads the n x channels values of the solution block with n maps of the file at path into
// destination. Ends the program when the file cannot be opened, has no //MAPS, n is negative
// ("Total number of maps incorrect in file %s"), the header is missing ("Cannot find maps in
// file %s"), a header has no readable number, the 21st header is reached ("To many maps in %s
// (MAX 20)"), a value cannot be read ("Cannot read maps in %s") or the block does not hold
// exactly n maps of channels values (the file, the solution, both counts and LOCFILE).
void Read_Prototype_Maps(const char *path, int n, int channels, float *destination);

// Reads what will be written again: the file's //GENERAL, its //FILES names when its
// TOTAL_FILES is above 0, and its solutions 2 ... nmax into file->store.
void Read_Arranged_File(const char *path, int nmax, int channels, Arranged_File *file);

// Replaces the list with the template list of solutions 2 ... nmax; the new list is locked
// into *new_lock before it takes the old one's place (Replace_Template_List).
void Write_Template_List(const char *list_name, const File_Name_Table &names, int nmax,
                         const float *template_store, int channels, File_Lock *new_lock);

// Replaces the model-map file with its keys, names and arranged solutions 2 ... nmax
// (TOTAL_MAPS written as nmax, seven values a line).
void Write_Arranged_File(const Arranged_File &file, int nmax, int channels);

#endif
