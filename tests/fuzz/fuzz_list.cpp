// Fuzz target: the list and model-map file readers of programs/common (listfile: //GENERAL and
// //FILES; prototypes: the PROTOTYPES blocks of //MAPS by the line rule with ZOBE_A's cap of
// 20 headers) as ZOBE_A reads an input list and a model-map file whole before rewriting it.
//
// Input: one byte of parameters (channels 1 + (b & 31)), then a list or model-map file. Each
// read fills the program state as the readers' contracts say or ends the program, which comes
// back here; the state is reset for every input.
#include "programs/arrange/arrange_files.h"

#include "core/types.h"
#include "programs/arrange/arrange_state.h"
#include "programs/common/modelmap_file.h"

#include "fuzz_support.h"

using zobe_fuzz::expect;

namespace {

void check_names(const File_Name_Table &names, int count)
{
    expect(names.size() == (size_t)count);
    for (const std::string &name : names)
        expect(!name.empty() && name.size() < NAME_SIZE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    zobe_fuzz::start_input();
    arrange_state = Arrange_State();
    Arrange_State &a = arrange_state;
    const int channels = 1 + (data[0] & 31);
    const char *path = zobe_fuzz::input_path(data + 1, size - 1);
    // As an input list: //GENERAL, then the //FILES names it counts.
    zobe_fuzz::run_to_end([&] {
        Read_General(path, &a.list_info, ARRANGE_LIST_TEXTS);
        if (a.list_info.total_files <= 0)
            return;
        Read_File_Names(path, a.list_info.total_files, &a.list_names, ARRANGE_LIST_TEXTS);
        check_names(a.list_names, a.list_info.total_files);
    });
    // As a model-map file to rewrite, with the solution sizes the program accepts.
    const int nmax = a.list_info.total_maps;
    if (!Is_Total_Maps_In_Range(nmax))
        return 0;
    a.files.assign(1, Arranged_File());
    zobe_fuzz::run_to_end([&] {
        Arranged_File &file = a.files[0];
        Read_Arranged_File(path, nullptr, 1, nmax, channels, &file);
        if (file.info.total_files > 0)
            check_names(file.names, file.info.total_files);
        expect(file.store.size() == (size_t)Store_Map_Count(nmax) * channels);
    });
    return 0;
}
