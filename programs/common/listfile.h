// List files: the section syntax shared by input lists and model-map files.
//
// A list has a //GENERAL section of integer keys, a //FILES section of whitespace-separated file
// names and, in a model-map file, a //MAPS section. This module finds sections, reads the
// //GENERAL keys into a General_Info and the //FILES names into a File_Name_Table. ZOBE_M and
// ZOBE_A read their lists with it (ZOBE_S reads its //GENERAL keys itself); the texts of
// the fatal ends differ per program and are passed in as a List_Texts record.
// Finding a section or a colon and reading the //GENERAL keys or the //FILES names end the
// program through the exit routines (status 1) on every failure; the line, word and number
// readers report by their results.
#ifndef ZOBE_PROGRAMS_COMMON_LISTFILE_H
#define ZOBE_PROGRAMS_COMMON_LISTFILE_H

#include <cstdio>
#include <string>
#include <vector>

#include "core/result.h"

// Lines are read in pieces of at most LINE_SIZE - 1 characters; a longer line arrives in
// several pieces, each treated as a line of its own.
enum { LINE_SIZE = 80 };

// The //GENERAL keys; a key the section does not hold stays -1.
struct General_Info {
    int total_frames = -1;
    int total_files = -1;
    int total_maps = -1;
    int reruns = -1;
    int opt_maps = -1;
};

// The numbers of maps a list's TOTAL_MAPS may ask ZOBE_M and ZOBE_A for: 2 (one map is no
// model and leaves a model-map file without a solution) to MAX_MAPS (core/types.h), the size of
// the programs' per-solution tables. Is_Total_Maps_In_Range: 1 inside, else 0.
int Is_Total_Maps_In_Range(int total_maps);
// Ends the program with "TOTAL_MAPS not between 2 and 20 in file %s" (file_name, the file whose
// TOTAL_MAPS it is) when total_maps lies outside that range; returns otherwise.
void Exit_Unless_Total_Maps_In_Range(int total_maps, const char *file_name);

// The //FILES names in list order. A name is at most NAME_SIZE - 1 characters (core/types.h);
// a longer one is refused when read, never cut.
using File_Name_Table = std::vector<std::string>;

// The fatal texts that differ between the programs.
struct List_Texts {
    const char *no_section;       // section not found: format with the key and the file name
    const char *general_unended;  // //GENERAL not followed by a section: format with the path
    const char *no_name_block;    // the name table cannot be allocated: format with the path
};

// Reads the next line piece (at most LINE_SIZE - 1 characters, the line end kept when it fits)
// into *line. Returns 1, or 0 at end of file: a last line without a line end counts as end of
// file and is not handed out, and so does a NUL byte, which no list holds (a binary file or
// /dev/zero named as a list ends there instead of being searched for ever).
int Read_List_Line(FILE *stream, std::string *line);

// Rewinds and reads lines until one begins with key (case-insensitive over the key's length);
// returns 0 with the stream just after that line. At end of file the stream is closed and the
// program ends with texts.no_section (key, file_name). Every reader of the suite's lists finds
// its sections so.
int Find_Section(const char *key, FILE *stream, const char *file_name, const List_Texts &texts);

// The text just behind the first ':' of line. A line without ':' ends the program with
// "Cannot find colon in string %s" showing the line as read.
const char *Find_After_Colon(const char *line);

enum {
    LIST_NOT_A_NUMBER = RESULT_OWN_CAUSES  // no number starts there, or it does not fit an int
};
// Reads an integer in the "%i" manner (decimal, 0x hexadecimal, leading-0 octal, leading
// blanks and a sign allowed, anything after the number ignored): RESULT_OK and *value set, or
// LIST_NOT_A_NUMBER.
int Parse_List_Int(const char *text, int *value);

// Reads the next whitespace-delimited word (the "%s" manner) into *word; 1, or 0 at end of
// file before any character of a word. At most NAME_SIZE characters are read: a longer word
// arrives cut there (one more than a name may hold, so it is refused) with its rest unread.
int Read_List_Word(FILE *stream, std::string *word);

// A file named by the user or by a list that cannot be opened: when it does not exist (errno
// ENOENT) and its name is relative, first a cause line naming the folder it was looked for in
// (names are taken relative to the folder the program runs in); then Exit_Cannot_Open. Call it
// right after the failed open, with errno as the open left it.
[[noreturn]] void Exit_Cannot_Open_Listed(const char *path);

// Fills info from the //GENERAL section of the list at path (absent keys -1).
void Read_General(const char *path, General_Info *info, const List_Texts &texts);

// Replaces *names with the first count whitespace-delimited names of the //FILES section. The
// section ends at the end of the file or at a line that begins with "//" (the next section):
// fewer names than count end the program with a cause line saying so, then "Cannot read
// filenames in %s".
void Read_File_Names(const char *path, int count, File_Name_Table *names, const List_Texts &texts);
// The same from a stream the caller opened on path (rewound first), so that a reader of several
// sections reads them all from one open file, even when the path is replaced meanwhile. The
// stream stays open; it is closed before a fatal end.
void Read_File_Names(FILE *stream, const char *path, int count, File_Name_Table *names,
                     const List_Texts &texts);

#endif
