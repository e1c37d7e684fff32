// ZOBE_A's files: reading the solution blocks of model-map files and of the template list,
// reading a model-map file whole before it is rewritten, writing the rewritten model-map files
// and replacing them together with the template list (which programs/common/modelmap_file
// writes).
//
// Owns ZOBE_A's texts of the list readers and of its writers. Every failure ends the program
// through the exit routines (status 1), except the writers', which return their results; the
// files are replaced only through temporary files renamed over them all at once when every one
// is complete, so a failed write leaves every file exactly as it was.
#ifndef ZOBE_PROGRAMS_ARRANGE_ARRANGE_FILES_H
#define ZOBE_PROGRAMS_ARRANGE_ARRANGE_FILES_H

#include <string>
#include <vector>

#include "core/system.h"
#include "core/textfile.h"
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
// TOTAL_FILES is above 0, and its solutions 2 ... nmax into file->store; file->identity is the
// file as it was before the first read. A file that is no model-map file ends the program
// before its maps are read: the input list itself under any name or link (list; nullptr: no
// list to compare), "%s is the list itself: ...", and a template list (INPUT_LIST in its
// //GENERAL, as ZOBE_A rewrites a list), "%s is a template list (it has INPUT_LIST), ...".
// one_file: 1 for the one file named after the list, whose refusal advises naming a model-map
// file; 0 for a file of the list, whose refusal advises taking it out of the list.
void Read_Arranged_File(const char *path, const char *list, int one_file, int nmax, int channels,
                        Arranged_File *file);

// The model-map file with its keys, names and arranged solutions 2 ... nmax (TOTAL_MAPS
// written as nmax, seven values a line), written into *r (complete, not renamed yet); the
// results of Write_Model_Map_Replacement (programs/common/modelmap_file.h).
int Write_Arranged_File(const Arranged_File &file, int nmax, int channels, Replacement *r);

// Renames the written replacements over their files (paths as the user named them) as one,
// when each is still the file read (read[i]; Commit_Replacements in core/textfile.h). Else
// ends the program with every file as it was: a file changed or removed by another program
// meanwhile is named ("%s was changed or removed by another program after ZOBE_A read it",
// then "No file is rewritten: ..."), a failed write says why before "Cannot write file %s.".
void Replace_Arranged_Files(std::vector<Replacement> *written,
                            const std::vector<std::string> &paths,
                            const std::vector<File_Identity> &read);

#endif
