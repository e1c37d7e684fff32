// Key codes of the suite: the named DOS codes, the one encoding of an extended key, and the
// decoder that turns the byte stream of a terminal into those codes.
//
// An extended key (cursor, function key) is KEY_EXTENDED + its scan code everywhere inside
// the suite: the decoder's results, the window key source and Wait_For_Any_Key's result
// (core/console), the kit's events (GR_EXTENDED_KEY is this code) and the line editor's
// folding of a read pair (core/params). Only Read_Key hands it to the programs as two reads,
// 0 and then the scan code, because that is the programs' interface. Leaf header: includes
// nothing, owns nothing; the decoder reports through its result codes.
#ifndef ZOBE_CORE_KEYS_H
#define ZOBE_CORE_KEYS_H

enum Key_Code {
    KEY_CTRL_A = 1,  // Ctrl-A ... Ctrl-Z are 1 ... 26
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_ENTER = 13,
    KEY_ESCAPE = 27,
    KEY_SPACE = 32
};

// DOS scan codes of the extended keys.
enum Scan_Code {
    SCAN_F1 = 59,
    SCAN_F2 = 60,
    SCAN_F3 = 61,
    SCAN_F4 = 62,
    SCAN_F5 = 63,
    SCAN_F6 = 64,
    SCAN_F7 = 65,
    SCAN_F8 = 66,
    SCAN_F9 = 67,
    SCAN_F10 = 68,
    SCAN_HOME = 71,
    SCAN_UP = 72,
    SCAN_PAGE_UP = 73,
    SCAN_LEFT = 75,
    SCAN_RIGHT = 77,
    SCAN_END = 79,
    SCAN_DOWN = 80,
    SCAN_PAGE_DOWN = 81,
    SCAN_INSERT = 82,
    SCAN_DELETE = 83
};

enum { KEY_EXTENDED = 0x100 };  // an extended key: KEY_EXTENDED + its scan code (0 ... 255)

// Results of the key readers and the decoder that are not keys (every key is 0 or more).
enum {
    KEY_ABSENT = -1,     // no key: none is waiting, or none can come any more
    KEY_NONE = -2,       // the decoder swallowed a sequence that is no key
    KEY_INCOMPLETE = -3  // the decoder needs more bytes
};

// Decodes the bytes at the start of bytes[0 .. length): returns the key as ASCII (Enter 13,
// Backspace 8) or KEY_EXTENDED + scan code, KEY_NONE for a sequence that is swallowed (unknown
// escape sequences, Alt combinations, NUL), or KEY_INCOMPLETE when more bytes are needed;
// *used gets the bytes taken. at_end says no more bytes will follow soon: a lone Escape is
// then 27.
int Decode_Key(const unsigned char *bytes, int length, int at_end, int *used);

#endif
