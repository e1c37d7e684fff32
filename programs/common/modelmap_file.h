// The model-map file writer: a list's //GENERAL keys and //FILES names followed by //MAPS with
// one PROTOTYPES block per solution size 2 ... TOTAL_MAPS; and the template list, an input list
// that carries common template maps in the same blocks.
//
// The maps come as a Model_Map_Store: all solutions in one Map_Array, solution k from map
// Solution_Offset(k) on. Owns nothing. The writers return result codes (core/result.h) and
// never print; a replaced file is renamed over the old one only when every write and the close
// succeeded.
// Exit_Unless_Replaceable and Exit_Unless_Replaced are the ends here: a run's refusal of a file
// it may not write, and the end of one whose replacement failed.
#ifndef ZOBE_PROGRAMS_COMMON_MODELMAP_FILE_H
#define ZOBE_PROGRAMS_COMMON_MODELMAP_FILE_H

#include <cstdio>

#include "core/result.h"
#include "core/system.h"
#include "core/textfile.h"
#include "programs/common/listfile.h"

// First map of solution k in a Model_Map_Store: 2 + 3 + ... + (k - 1) (0 for k = 2).
int Solution_Offset(int k);
// Maps of the solutions 2 ... total_maps: the size of their store in maps.
int Store_Map_Count(int total_maps);

// How the values of a PROTOTYPES block are written.
enum Map_Value_Layout {
    VALUES_ONE_MAP_A_LINE,  // each value "%5.3f ", each map ended by a line end and an indent
    VALUES_SEVEN_A_LINE     // "%5.4f", two blanks between values, a line end after every
                            // seventh value, and one more line end after each map
};

// Writes the model-map file: the //GENERAL keys of keys that are above 0 (TOTAL_MAPS always),
// the //FILES names when keys.total_files is above 0, then solutions 2 ... keys.total_maps of
// store in the value layout. Returns RESULT_OK when every write succeeded, else
// RESULT_CANNOT_WRITE.
int Print_Model_Map_File(FILE *stream, const General_Info &keys, const File_Name_Table &names,
                         const float *store, int ch,
                         Map_Value_Layout layout = VALUES_ONE_MAP_A_LINE);

enum {
    MODELMAP_NOT_WRITABLE = RESULT_OWN_CAUSES,  // the file exists and this user may not write it
    MODELMAP_TARGET_CHANGED = RESULT_OWN_CAUSES - 1  // not the file read (written or removed)
};
// Replaces the file at path with the model-map file through a temporary file beside it:
// RESULT_OK, RESULT_CANNOT_OPEN (the temporary cannot be made), RESULT_CANNOT_WRITE or
// MODELMAP_NOT_WRITABLE (errno says why). With read (Get_File_Identity before the caller first
// read the file), the file is replaced only while it is still that file, checked under its
// replace lock at the rename (Commit_Replacements in core/textfile.h): else
// MODELMAP_TARGET_CHANGED, which the caller tells. On any failure the file is left exactly as
// it was.
int Replace_Model_Map_File(const char *path, const General_Info &keys, const File_Name_Table &names,
                           const float *store, int ch,
                           Map_Value_Layout layout = VALUES_ONE_MAP_A_LINE,
                           const File_Identity *read = nullptr);
// The same written into *r only, complete and on the disk, for a caller that replaces several
// files as one (Commit_Replacements, core/textfile.h); on failure *r holds nothing.
int Write_Model_Map_Replacement(Replacement *r, const char *path, const General_Info &keys,
                                const File_Name_Table &names, const float *store, int ch,
                                Map_Value_Layout layout = VALUES_ONE_MAP_A_LINE);

// Writes the template list: //GENERAL with INPUT_LIST (list_name and the number of names),
// TOTAL_FILES and TOTAL_MAPS, //FILES with every name, then //MAPS with solutions
// 2 ... total_maps of store, seven values a line. Returns as Print_Model_Map_File.
int Print_Template_List(FILE *stream, const char *list_name, const File_Name_Table &names,
                        int total_maps, const float *store, int ch);
// Replaces the list at list_name with its template list as Replace_Model_Map_File does.
int Replace_Template_List(const char *list_name, const File_Name_Table &names, int total_maps,
                          const float *store, int ch);
// The template list written into *r only, as Write_Model_Map_Replacement does. With new_lock,
// the complete new list is locked (exclusively, into *new_lock) before a commit makes it the
// list, so a list that the caller holds locked is never unlocked in between.
int Write_Template_List_Replacement(Replacement *r, const char *list_name,
                                    const File_Name_Table &names, int total_maps,
                                    const float *store, int ch, File_Lock *new_lock = nullptr);

// A run refuses a file it is to replace when this user may not write it (read-only, another
// user's) or may not make files in its folder (May_Replace_File in core/textfile.h), before it
// computes or writes anything: the cause line of Print_Write_Refusal (core/textfile.h), then
// "ERROR: Cannot write file %s." and status 1, the file as it was. Returns when the file may
// be replaced.
void Exit_Unless_Replaceable(const char *path);
// The writers' results above as a run's end: returns on RESULT_OK; else ends the program with
// "Cannot open file" after the same cause line (the temporary cannot be made), the refusal
// above, or a cause line saying why (errno as the writer left it) and "Cannot write file".
// MODELMAP_TARGET_CHANGED is the caller's to tell before: its message names the program.
void Exit_Unless_Replaced(int result, const char *path);

#endif
