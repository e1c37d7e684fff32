// Fuzz target: ZOBE_S's model-map file reader (programs/stats/modelmaps): //GENERAL, //FILES
// and every PROTOTYPES block of //MAPS (the line rule of programs/common/prototypes).
//
// Input: one byte of parameters (channels 1 + (b & 31)), then a model-map file. The reader
// fills the program state's tables as their contract says or ends the program, which comes
// back here; the state is reset for every input.
#include "programs/stats/modelmaps.h"

#include "core/types.h"
#include "programs/stats/stats_state.h"

#include "fuzz_support.h"

using zobe_fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    zobe_fuzz::start_input();
    stats_state = Stats_State();
    stats_state.channels = 1 + (data[0] & 31);
    const char *path = zobe_fuzz::input_path(data + 1, size - 1);
    zobe_fuzz::run_to_end([&] {
        Read_Model_Map_File(path);
        const Stats_State &s = stats_state;
        expect(s.total_files >= 1 && s.file_names.size() == (size_t)s.total_files);
        for (const std::string &name : s.file_names)
            expect(name.size() < NAME_SIZE);
        expect(s.total_maps <= MAX_SOLUTION_SIZE);
        for (int k = 2; k <= s.total_maps; ++k)
            expect(s.model_maps[k - 2].size() == (size_t)k * s.channels);
        Scale_Model_Maps();
    });
    return 0;
}
