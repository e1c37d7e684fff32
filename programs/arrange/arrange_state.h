// ZOBE_A's program state: the one record that the driver fills and the arrangement screen reads.
//
// Owns arrange_state. Template and file maps are Model_Map_Stores (solution n from map
// Solution_Offset(n) on, programs/common/modelmap_file.h) of ch = montage.channels values a map.
#ifndef ZOBE_PROGRAMS_ARRANGE_ARRANGE_STATE_H
#define ZOBE_PROGRAMS_ARRANGE_ARRANGE_STATE_H

#include <string>
#include <vector>

#include "core/montage.h"
#include "core/pca.h"
#include "core/system.h"
#include "programs/arrange/matching.h"
#include "programs/common/listfile.h"

// A model-map file to rewrite, read whole before the first file is written.
struct Arranged_File {
    std::string path;
    File_Identity identity;    // the file as it was before it was read
    General_Info info;         // its own //GENERAL (absent keys -1)
    File_Name_Table names;     // its own //FILES, when its TOTAL_FILES is above 0
    std::vector<float> store;  // its solutions 2 ... nmax as read
};

struct Arrange_State {
    std::string list_name;               // the input list as entered
    File_Identity list_identity;         // the list as it was before it was read
    File_Lock list_lock;                 // held on the list for the whole run
    File_Lock new_list_lock;             // held on the list this run wrote, from before it
                                         // took the old one's place
    General_Info list_info;              // the list's //GENERAL
    File_Name_Table list_names;          // the list's //FILES: the model-map files
    int one_file = 0;                    // argument 2 given: only single_file is rewritten
    std::string single_file;             // the model-map file named as argument 2
    Montage montage;                     // from LOCFILE; ch = montage.channels
    int recompute = 1;                   // compute the templates (else take them from the list)
    int nmax = 0;                        // the largest solution size of the run
    std::string nmax_source;             // the file whose TOTAL_MAPS gave nmax
    long open_file_limit = -1;           // files open at once at most (-1: no limit)
    Pca_State pca;                       // of dimension ch
    std::vector<float> trial_templates;  // nmax maps: the templates of the current start
    std::vector<float> best_templates;   // nmax maps: the templates of the lowest error
    std::vector<float> template_store;   // the templates of solutions 2 ... nmax
    std::vector<float> all_file_maps;    // files x nmax maps: one solution of every file
    std::vector<Arranged_File> files;    // the model-map files to rewrite, in order
    Arrange_Buffers matching;            // the map-order matching's work buffers for nmax maps
};
extern Arrange_State arrange_state;

#endif
