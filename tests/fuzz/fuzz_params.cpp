// Fuzz target: parameter entry through the key script (core/params, core/console).
//
// Input: a command-line value up to the first NUL byte, then the keys typed (the key script);
// without a NUL byte there is no command-line value and every byte is a key. Each routine of
// parameter entry takes the value or the typed lines in turn; Escape returns -1 and the end of
// the keys ends the program, which comes back here. What is taken must fit its buffer.
#include "core/params.h"

#include <cstring>
#include <string>

#include "core/console.h"
#include "core/types.h"
#include "fuzz_support.h"

using zobe_fuzz::expect;

namespace {

int accept_positive(float value)
{
    return value > 0.0f ? 1 : 0;
}

void enter_parameters(char **argv, int argc)
{
    const char prompt[] = "value: ";
    int i = 0;
    float f = 0;
    double d = 0;
    expect(Get_Int_Arg(&i, prompt, argv, argc, 1) >= -1);
    expect(Get_Float_Arg(&f, prompt, argv, argc, 1) >= -1);
    if (Get_Checked_Float_Arg(&f, prompt, argv, argc, 1, accept_positive, "is not above 0") >= 0)
        expect(f > 0.0f);
    expect(Get_Double_Arg(&d, prompt, argv, argc, 1) >= -1);
    char name[NAME_SIZE + 1];
    name[NAME_SIZE] = 'g';
    const int name_length = Get_Text_Arg(name, prompt, argv, argc, 1);
    expect(name[NAME_SIZE] == 'g');
    if (name_length >= 0)
        expect(name_length < NAME_SIZE && std::strlen(name) < NAME_SIZE);
    std::string text;
    const int text_length = Get_Text_Arg(&text, prompt, argv, argc, 1);
    if (text_length >= 0 && argc < 2)
        expect(text.size() == (size_t)text_length && text.size() <= MAX_TYPED_TEXT);
    char line[KEY_LINE_SIZE + 1];
    line[KEY_LINE_SIZE] = 'g';
    const int line_length = Read_Key_Line(line);
    expect(line[KEY_LINE_SIZE] == 'g' && line_length < KEY_LINE_SIZE);
    const int answer = Ask_Overwrite(".");
    expect(answer >= 1 && answer <= 3);
    Wait_For_Any_Key();
    // The keys are used up by now or the next read ends the program.
    for (;;)
        Read_Key();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zobe_fuzz::start_input();
    const char *bytes = (const char *)data;
    const size_t value_end = strnlen(bytes, size);
    std::string value;
    std::string keys(bytes, size);
    int argc = 1;
    if (value_end < size) {
        value.assign(bytes, value_end);
        keys.erase(0, value_end + 1);
        argc = 2;
    }
    char program[] = "zobe";
    char *argv[] = {program, &value[0], nullptr};
    Set_Key_Script(keys);
    const int end = zobe_fuzz::run_to_end([&] { enter_parameters(argv, argc); });
    expect(end == 1);
    return 0;
}
