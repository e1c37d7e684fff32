// Fuzz target: ZOBE_S's EEG reader (programs/stats/microstats Read_Eeg_File: the rule of
// recordings of programs/common/recording, with the average reference).
//
// Input: one byte of parameters (channels 1 + (b & 31)), then an EEG file. The reader returns
// whole frames of finite values (the value check refuses the rest) or ends the program with a
// message naming the file, which comes back here.
#include "programs/stats/microstats.h"

#include <cmath>

#include "fuzz_support.h"

using zobe_fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    zobe_fuzz::start_input();
    const int channels = 1 + (data[0] & 31);
    const char *path = zobe_fuzz::input_path(data + 1, size - 1);
    zobe_fuzz::run_to_end([&] {
        int n = -1;
        Map_Array frames = Read_Eeg_File(path, channels, &n);
        expect(n >= 0 && frames.size() == (size_t)n * channels);
        for (float v : frames)
            expect(std::isfinite(v));
    });
    return 0;
}
