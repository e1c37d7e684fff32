// Fuzz target: ZOBE_M's EEG loader (programs/model/eeg_load Load_Eeg_Frames).
//
// Input: one byte of parameters, then an EEG file. The byte: channels 1 + (b & 31), all-frames
// mode b & 0x40, the file listed twice b & 0x80. The loader keeps frames of finite values into
// the program state's frame array (room for one frame more) or ends the program, which comes
// back here; the state is reset for every input.
#include "programs/model/eeg_load.h"

#include <cmath>

#include "programs/common/parallel.h"
#include "programs/model/model_state.h"

#include "fuzz_support.h"

using zobe_fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    zobe_fuzz::start_input();
    Set_Worker_Count(1);
    model_state = Model_State();
    Model_State &m = model_state;
    const int channels = 1 + (data[0] & 31);
    m.all_frames_mode = (data[0] & 0x40) != 0;
    const char *path = zobe_fuzz::input_path(data + 1, size - 1);
    m.names.assign((data[0] & 0x80) ? 2 : 1, path);
    m.info.total_files = (int)m.names.size();
    zobe_fuzz::run_to_end([&] {
        m.n_frames =
            Load_Eeg_Frames(m.names, m.info.total_files, channels, m.all_frames_mode, &m.frames);
        expect(m.n_frames >= 0);
        expect(m.frames.size() == ((size_t)m.n_frames + 1) * channels);
        for (size_t i = 0; i < (size_t)m.n_frames * channels; ++i)
            expect(std::isfinite(m.frames[i]));
    });
    return 0;
}
