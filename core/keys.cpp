// The key decoder: VT100, xterm and Linux console escape sequences to the suite's key codes.
//
// No state: the caller keeps the bytes and feeds them again with more when the result is
// KEY_INCOMPLETE. Nothing fails; what is not a key of ours is swallowed as KEY_NONE.
#include "core/keys.h"

#include <cctype>

namespace {

// The byte a terminal sends for Backspace besides 8.
const unsigned char DELETE_BYTE = 127;

int extended(int scan)
{
    return KEY_EXTENDED + scan;
}

// The key that a CSI or SS3 sequence ending in final stands for; parameter is the first number
// of a CSI sequence (0 when none).
int key_from_sequence_end(unsigned char final, int parameter)
{
    switch (final) {
    case 'A': return extended(SCAN_UP);
    case 'B': return extended(SCAN_DOWN);
    case 'C': return extended(SCAN_RIGHT);
    case 'D': return extended(SCAN_LEFT);
    case 'H': return extended(SCAN_HOME);
    case 'F': return extended(SCAN_END);
    case 'P': return extended(SCAN_F1);
    case 'Q': return extended(SCAN_F2);
    case 'R': return extended(SCAN_F3);
    case 'S': return extended(SCAN_F4);
    case '~':
        switch (parameter) {
        case 1:
        case 7: return extended(SCAN_HOME);
        case 2: return extended(SCAN_INSERT);
        case 3: return extended(SCAN_DELETE);
        case 4:
        case 8: return extended(SCAN_END);
        case 5: return extended(SCAN_PAGE_UP);
        case 6: return extended(SCAN_PAGE_DOWN);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return extended(SCAN_F1 + parameter - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return extended(SCAN_F6 + parameter - 17);
        default: return KEY_NONE;
        }
    default: return KEY_NONE;
    }
}

}  // namespace

int Decode_Key(const unsigned char *b, int n, int at_end, int *used)
{
    *used = 0;
    if (n <= 0)
        return KEY_INCOMPLETE;
    unsigned char c = b[0];
    if (c != KEY_ESCAPE) {
        *used = 1;
        if (c == '\r' || c == '\n')
            return KEY_ENTER;
        if (c == DELETE_BYTE || c == KEY_BACKSPACE)
            return KEY_BACKSPACE;
        if (c == 0)
            return KEY_NONE;
        return c;
    }
    if (n == 1) {
        if (!at_end)
            return KEY_INCOMPLETE;
        *used = 1;
        return KEY_ESCAPE;
    }
    if (b[1] == 'O') {  // SS3: F1-F4 and cursor keys in application mode
        if (n == 2) {
            if (!at_end)
                return KEY_INCOMPLETE;
            *used = 2;
            return KEY_NONE;
        }
        *used = 3;
        return b[2] == '~' ? KEY_NONE : key_from_sequence_end(b[2], 0);
    }
    if (b[1] != '[') {  // Alt with a key: no DOS key of ours
        *used = 2;
        return KEY_NONE;
    }
    if (n >= 3 && b[2] == '[') {  // Linux console F1-F5: ESC [ [ A .. E
        if (n == 3) {
            if (!at_end)
                return KEY_INCOMPLETE;
            *used = 3;
            return KEY_NONE;
        }
        *used = 4;
        if (b[3] >= 'A' && b[3] <= 'E')
            return extended(SCAN_F1 + (b[3] - 'A'));
        return KEY_NONE;
    }
    int i = 2;
    while (i < n && b[i] >= 0x20 && b[i] <= 0x3F)
        ++i;
    if (i == n) {
        if (!at_end)
            return KEY_INCOMPLETE;
        *used = n;
        return KEY_NONE;
    }
    if (b[i] < 0x40 || b[i] > 0x7E) {  // broken sequence: drop it, keep the odd byte
        *used = i;
        return KEY_NONE;
    }
    *used = i + 1;
    int parameter = 0;
    for (int j = 2; j < i && isdigit(b[j]) && parameter < 1000; ++j)
        parameter = parameter * 10 + (b[j] - '0');
    return key_from_sequence_end(b[i], parameter);
}
