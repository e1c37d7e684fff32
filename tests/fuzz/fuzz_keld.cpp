// Fuzz target: KELD's solution finder (programs/tools/keld Find_Solution_Block and
// Read_Solution_Maps, the token rule of programs/common/prototypes).
//
// Input: two bytes of parameters (the maps n = 1 + (b0 & 31), channels 1 + (b1 & 31)), then a
// model-map file. The finder stops after the size token of a block of n maps or reports a cause;
// the maps are read into an array of exactly n x channels values.
#include "programs/tools/keld.h"

#include <memory>

#include "core/textfile.h"

#include "fuzz_support.h"

using zobe_fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    zobe_fuzz::start_input();
    const int n = 1 + (data[0] & 31);
    const int channels = 1 + (data[1] & 31);
    const char *path = zobe_fuzz::input_path(data + 2, size - 2);
    FILE *stream = Open_Text_File(path, "r");
    expect(stream != nullptr);
    const long long count = (long long)n * channels;
    std::unique_ptr<float[]> maps(new float[(size_t)count]);
    const int found = Find_Solution_Block(stream, n);
    expect(found == RESULT_OK || found == PROTOTYPE_NOT_FOUND || found == PROTOTYPE_BAD_NUMBER ||
           found == PROTOTYPE_LONG_WORD);
    if (found == RESULT_OK) {
        const int read = Read_Solution_Maps(stream, maps.get(), count);
        expect(read == RESULT_OK || read == PROTOTYPE_VALUE_BAD || read == PROTOTYPE_BLOCK_MISFIT);
    }
    std::fclose(stream);
    return 0;
}
