// The one escaper for every message that shows text from outside (a
// setting, a path, a library's name, a trace's line): the text stays on its
// one line and reaches a terminal as text, whatever it holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace standin {

// Beyond this many bytes (a whole path still fits) a field is cut, so that
// a 10 MB value does not bury the message it sits in.
constexpr std::size_t kShownBytes = 4096;

// A byte that a terminal takes for a command, not text.
constexpr bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// The text with its control characters as C escapes (\n, \t, \x1b) and the
// backslash itself as \\; longer than kShownBytes, its first ones (whole
// characters) and "... (<n> bytes in all)".
std::string Escaped(std::string_view text);

}  // namespace standin
