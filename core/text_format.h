// printf formatting into a string, for messages with numbers or several texts in them (the exit
// routines and the console take finished texts).
#ifndef ZOBE_CORE_TEXT_FORMAT_H
#define ZOBE_CORE_TEXT_FORMAT_H

#include <string>

// The formatted text; empty when the format cannot be applied.
std::string Format_Text(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
