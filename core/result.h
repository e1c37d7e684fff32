// Result codes: the one convention by which the suite's routines, the library's and the
// programs', report what they did. Leaf header: includes nothing, owns nothing.
//
// - A routine that can fail returns an int: RESULT_OK (0) when it did its work, or, when it
//   delivers a count, a size, a length, an index or a key, that value (0 or more); on failure
//   a negative cause, always by its name. The causes below are shared: a module that fails for
//   one of them returns it (errno may tell more where the routine says so). A module's own
//   causes are an enum in its header, numbered from RESULT_OWN_CAUSES down, so that no number
//   stands for two causes of one routine. The kit, which includes nothing of the core, keeps
//   the same values under its own names (KIT_OK ..., checked by its bridge).
// - A reader that takes the next item of a stream returns the count it took: 1, or 0 at the end
//   of the data, which is no failure (Read_List_Line, Read_Value_Token, Read_Next_Map,
//   Read_Word_Field). A key reader returns the key, or a named non-key of core/keys.h
//   (KEY_ABSENT: none is waiting, or none can come).
// - A predicate answers a yes/no question with 1 for yes and 0 for no: Is_..., Has_..., Are_...,
//   Check_... (Check_Table_First_Line), File_Exists, May_Replace_File, Names_Open_File, the
//   comparisons; so does a routine that cannot fail and reports whether its work did a thing
//   (Record_Run_Fit: the run was better; Wait_For_Look: it waited). A predicate that can fail to
//   tell returns a negative cause instead (Ends_With_Line_End).
// - A routine that cannot fail returns its value or nothing. A fatal end is no result: it goes
//   through core/exits. Run_Model_Program and its kin return the process's exit status.
// - Helpers private to one file may return bool (true: done, or yes).
//
// Results that the stored interfaces define keep their own shape:
//   Read_Montage                    0, or -1 cannot open, -2 bad, -3 no memory: the values the
//                                   shared causes below take on
//   Read_Map_File                   the maps' count, or a negative cause, in *n_maps
//   Get_Locfile_Channels            the count, or its own causes -1, -2, -3 (LOCFILE_CHANNELS_...
//                                   of core/montage.h, which stand for other causes than here)
//   Create_Pca, Compute_Pca,        1 success, 0 failure
//     Compute_First_Component
//   Compute_Omega_Complexity        Omega, 0 on failure
//   Write_Map_File                  1 written, 0 not
//   Read_Key_Line, Get_Int_Arg,     the length of the text taken, -1 on Escape
//     Get_Float_Arg, Get_Double_Arg, Get_Checked_Float_Arg, Get_Text_Arg, Get_Next_Arg
//   Ask_Overwrite                   0 no file, 1 overwrite, 2 new name, 3 exit
//   Read_Fields                     the sum of its conversions, -1 at the end of the file
//   Check_Allocation                0 a block, 1 none (the caller ends the program)
//   Find_Section                    0 (every failure ends the program)
//   Arrange_Maps                    1 the order changed, 0 it stayed
//   Find_Hit_Window,                1 found (and the outputs set), 0 none
//     Find_Contour_Crossing
//   Find_Click_Region               the region's id, -1 none
//   the matrix routines             the rows processed (an inverse of a singular matrix:
//                                   MATRIX_SINGULAR)
//   the kit's Gr... calls           as the graphics library they stand in for (GrSetMode: 1)
#ifndef ZOBE_CORE_RESULT_H
#define ZOBE_CORE_RESULT_H

enum {
    RESULT_OK = 0,
    RESULT_CANNOT_OPEN = -1,   // a file cannot be opened or created
    RESULT_BAD_CONTENT = -2,   // a file's content (or the data handed in) is bad or incomplete
    RESULT_NO_MEMORY = -3,     // memory ran out
    RESULT_CANNOT_READ = -4,   // reading failed before the end
    RESULT_CANNOT_WRITE = -5,  // a write, the flush or the close failed: the file is not written
    RESULT_OWN_CAUSES = -10    // the first of a module's own causes; they count down from it
};

#endif
