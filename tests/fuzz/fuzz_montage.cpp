// Fuzz target: the montage reader (core/montage).
//
// Input: a montage file. Read_Montage must keep its contract on every file it accepts, the
// channel count lookup must return, and the LOCFILE loader accepts what Read_Montage accepts
// and ends the program on the rest.
#include "core/montage.h"

#include <cstdlib>

#include "fuzz_support.h"

using zobe_fuzz::expect;

namespace {

// What every reader of a montage relies on after a successful read.
void check_montage(const Montage &m)
{
    expect(m.channels >= 1);
    expect(m.assign.size() == (size_t)m.channels);
    expect(m.grid_width >= 1 && m.grid_height >= 1);
    const long long cells = (long long)m.grid_width * m.grid_height;
    for (int16_t cell : m.assign)
        expect(cell >= -1 && cell < cells);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zobe_fuzz::start_input();
    const char *path = zobe_fuzz::input_path(data, size);
    Montage montage;
    const int result = Read_Montage(path, &montage);
    expect(result == RESULT_OK || result == RESULT_BAD_CONTENT || result == RESULT_NO_MEMORY);
    if (result == RESULT_OK)
        check_montage(montage);

    setenv("LOCFILE", path, 1);
    // Any count the file gives (negative ones too) or a failure code: only that it returns.
    Get_Locfile_Channels();
    const int end = zobe_fuzz::run_to_end([] {
        Montage loaded;
        Load_Locfile_Montage(&loaded);
        check_montage(loaded);
    });
    expect(end == -1 ? result == RESULT_OK : end == 1 && result != RESULT_OK);
    return 0;
}
