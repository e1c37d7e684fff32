// Parameter entry: command-line values with a keyboard prompt as the fallback, the line
// editor, the validators, the sequential parameter reader and the overwrite question.
//
// Owns next_arg_index (Get_Next_Arg's position). Numbers are converted in the C locale; a
// value out of range for its type is rejected like any other invalid text. Reading keys at the
// end of a non-terminal input ends the program (core/console), so a prompt never spins.
#include "core/params.h"

#include "core/console.h"
#include "core/exits.h"
#include "core/system.h"
#include "core/text_format.h"
#include "core/types.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

const char PROMPT_FORMAT[] = "\t%s";
const char INT_ECHO[] = "\t%s%i\n";
const char REAL_ECHO[] = "\t%s%f\n";
const char TEXT_ECHO[] = "\t%s%s\n";
const char LINE_END[] = "\n";
const char BELL_AND_CLEAR[] =
    "\a\r                                                                           \r";
const char ERASE_CHAR[] = "\b \b";
const char LINE_FULL_BELL[] = "\a";
const char UNDEFINED_TYPE[] = "Undefined input type in function Get_Next_Arg";
const char OVERWRITE_QUESTION[] = "WARNING: File %s exists!   Overwrite, New, Exit?";
// Why a command-line value is asked for again: position, value as given, reason.
const char REFUSED_ARGUMENT[] = "\tParameter %i on the command line, \"%s\", %s.\n";
const char NOT_WHOLE_NUMBER[] = "is not a whole number (digits and '-' only)";
const char NOT_A_NUMBER[] = "is not a number (digits, '.' and '-' only)";
const char OUT_OF_RANGE[] = "is out of range";
const char TOO_LONG_NAME[] = "is longer than the %i characters a name may have here";
// A refused value is shown up to this many characters, so the reason stays on one line.
const size_t SHOWN_VALUE_LENGTH = 40;

int next_arg_index = 1;

// Leading decimal integer: optional '-', then digits; no digits gives 0. False when the
// value does not fit an int.
bool convert_int(const char *s, int *out)
{
    bool negative = *s == '-';
    if (negative)
        ++s;
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        if (v > (long long)INT_MAX + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX || v < INT_MIN)
        return false;
    *out = (int)v;
    return true;
}

// Leading decimal real in the C locale; no number gives 0. False when it is not finite.
bool convert_double(const char *s, double *out)
{
    static locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
    char *end = nullptr;
    double v = c_locale ? strtod_l(s, &end, c_locale) : strtod(s, &end);
    if (end == s)
        v = 0.0;
    if (!std::isfinite(v))
        return false;
    *out = v;
    return true;
}

void bell_and_clear()
{
    fputs(BELL_AND_CLEAR, stderr);
}

void clear_question()
{
    fputc('\r', stderr);
    for (int i = 0; i < 79; i++)
        fputc(' ', stderr);
    fputc('\r', stderr);
}

// The value as the reason line shows it: control bytes as '?', a long one cut with "...".
std::string shown_value(const char *value)
{
    std::string shown;
    for (const char *p = value; *p && shown.size() < SHOWN_VALUE_LENGTH; ++p)
        shown += (unsigned char)*p < 32 || *p == 127 ? '?' : *p;
    if (strlen(value) > SHOWN_VALUE_LENGTH)
        shown += "...";
    return shown;
}

// The shared flow of every value routine. convert checks and stores a text and returns "", or
// returns why the text is invalid (nothing stored); echo writes the command-line echo after a
// stored argument. A refused command-line value says why before it is asked for; a typed one
// is still on the screen, and the bell says enough.
template <class Convert, class Echo>
int take_value(const char *prompt, char **argv, int argc, int index, int max_typed, Convert convert,
               Echo echo)
{
    if (index < argc && argv[index]) {
        const std::string why = convert(argv[index]);
        if (why.empty()) {
            echo();
            return (int)strlen(argv[index]);
        }
        fprintf(stderr, REFUSED_ARGUMENT, index, shown_value(argv[index]).c_str(), why.c_str());
        bell_and_clear();
    }
    std::string line;
    for (;;) {
        fprintf(stderr, PROMPT_FORMAT, prompt);
        int n;
        do {
            n = Read_Key_Line(&line, max_typed);
            if (n < 0)
                return -1;
        } while (n == 0);
        if (convert(line.c_str()).empty()) {
            fputs(LINE_END, stderr);
            return n;
        }
        bell_and_clear();
    }
}

}  // namespace

int Read_Key_Line(std::string *line, int max_length)
{
    line->clear();
    for (;;) {
        int key = Read_Key();
        if (key == 0)
            key = KEY_EXTENDED + Read_Key();  // never a character, Enter, Escape or Backspace
        if (key == KEY_BACKSPACE) {
            if (!line->empty()) {
                line->pop_back();
                fputs(ERASE_CHAR, stderr);
            }
        } else if (key == KEY_ENTER) {
            return (int)line->size();
        } else if (key == KEY_ESCAPE) {
            return -1;
        } else if (key >= 32 && key <= 254) {
            if ((int)line->size() < max_length) {
                line->push_back((char)key);
                Put_Console_Char(key);
            } else {
                fputs(LINE_FULL_BELL, stderr);
            }
        }
    }
}

int Read_Key_Line(char *buffer)
{
    std::string line;
    int n = Read_Key_Line(&line, KEY_LINE_SIZE - 1);
    if (n >= 0)
        memcpy(buffer, line.c_str(), line.size() + 1);
    return n;
}

int Is_Not_Integer(const char *s)
{
    for (; *s; ++s)
        if (!(*s >= '0' && *s <= '9') && *s != '-')
            return 1;
    return 0;
}

int Is_Not_Real(const char *s)
{
    for (; *s; ++s)
        if (!(*s >= '0' && *s <= '9') && *s != '-' && *s != '.')
            return 1;
    return 0;
}

int Get_Int_Arg(int *value, const char *prompt, char **argv, int argc, int index)
{
    auto convert = [&](const char *s) -> std::string {
        if (Is_Not_Integer(s))
            return NOT_WHOLE_NUMBER;
        return convert_int(s, value) ? "" : OUT_OF_RANGE;
    };
    return take_value(prompt, argv, argc, index, KEY_LINE_SIZE - 1, convert,
                      [&] { fprintf(stderr, INT_ECHO, prompt, *value); });
}

int Get_Double_Arg(double *value, const char *prompt, char **argv, int argc, int index)
{
    auto convert = [&](const char *s) -> std::string {
        if (Is_Not_Real(s))
            return NOT_A_NUMBER;
        return convert_double(s, value) ? "" : OUT_OF_RANGE;
    };
    return take_value(prompt, argv, argc, index, KEY_LINE_SIZE - 1, convert,
                      [&] { fprintf(stderr, REAL_ECHO, prompt, *value); });
}

int Get_Float_Arg(float *value, const char *prompt, char **argv, int argc, int index)
{
    return Get_Checked_Float_Arg(value, prompt, argv, argc, index, nullptr, nullptr);
}

int Get_Checked_Float_Arg(float *value, const char *prompt, char **argv, int argc, int index,
                          int (*accept)(float), const char *rule)
{
    auto convert = [&](const char *s) -> std::string {
        double v;
        if (Is_Not_Real(s))
            return NOT_A_NUMBER;
        if (!convert_double(s, &v) || std::fabs(v) > FLT_MAX)
            return OUT_OF_RANGE;
        if (accept && !accept((float)v))
            return rule ? rule : OUT_OF_RANGE;
        *value = (float)v;
        return "";
    };
    return take_value(prompt, argv, argc, index, KEY_LINE_SIZE - 1, convert,
                      [&] { fprintf(stderr, REAL_ECHO, prompt, (double)*value); });
}

int Get_Text_Arg(std::string *text, const char *prompt, char **argv, int argc, int index)
{
    return take_value(
        prompt, argv, argc, index, MAX_TYPED_TEXT,
        [&](const char *s) -> std::string {
            *text = s;
            return "";
        },
        [&] { fprintf(stderr, TEXT_ECHO, prompt, text->c_str()); });
}

int Get_Text_Arg(char *text, const char *prompt, char **argv, int argc, int index)
{
    return take_value(
        prompt, argv, argc, index, NAME_SIZE - 1,
        [&](const char *s) -> std::string {
            size_t n = strlen(s);
            if (n >= NAME_SIZE)  // refused rather than cut: a cut name is another file
                return Format_Text(TOO_LONG_NAME, NAME_SIZE - 1);
            memcpy(text, s, n + 1);
            return "";
        },
        [&] { fprintf(stderr, TEXT_ECHO, prompt, text); });
}

int Get_Next_Arg(void *value, char type, const char *prompt, char **argv, int argc)
{
    int index = next_arg_index++;
    int result;
    switch (type) {
    case 'd': result = Get_Double_Arg((double *)value, prompt, argv, argc, index); break;
    case 'f': result = Get_Float_Arg((float *)value, prompt, argv, argc, index); break;
    case 'i': result = Get_Int_Arg((int *)value, prompt, argv, argc, index); break;
    case 't': result = Get_Text_Arg((char *)value, prompt, argv, argc, index); break;
    default: Exit_With_Error(UNDEFINED_TYPE);
    }
    if (result == -1)
        Exit_Without_Wait(0);
    return result;
}

void Refuse_Extra_Parameters(int argc, int most, const char *message)
{
    if (argc - 1 > most)
        Exit_With_Error(message);
}

int Check_Help_Switch(const char *usage, char **argv)
{
    if (!argv || !argv[0] || !argv[1])
        return 0;
    const char *a = argv[1];
    if ((a[0] == '-' || a[0] == '/') && (a[1] == 'h' || a[1] == 'H')) {
        fprintf(stderr, "%s", usage);
        return 1;
    }
    return 0;
}

int Ask_Overwrite(const char *path)
{
    if (!File_Exists(path))
        return 0;
    fprintf(stderr, OVERWRITE_QUESTION, path);
    for (;;) {
        int key = Read_Key_Or_End();
        if (key == 0)  // extended key: judged by its scan code alone
            key = Read_Key_Or_End();
        int answer = 0;
        if (key < 0)  // no key can ever come: do not touch the file
            answer = 3;
        else if (key == 'O' || key == 'o')
            answer = 1;
        else if (key == 'N' || key == 'n')
            answer = 2;
        else if (key == 'E' || key == 'e' || key == KEY_ESCAPE)
            answer = 3;
        if (answer != 0) {
            clear_question();
            return answer;
        }
    }
}
