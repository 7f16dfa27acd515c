/*
 * Writes the record twice, first as two hex digits for each byte in memory order, then its IdText
 * again as quoted, escaped text.
 */
#include "InfoField.h"

#include <cstring>

#include "Escape.h"

namespace standin {

void AppendInfoField(LineText& line, const RadioInfo& info) {
    constexpr char kHex[] = "0123456789abcdef";
    unsigned char bytes[sizeof(RadioInfo)];
    std::memcpy(bytes, &info, sizeof bytes);
    line << "bytes ";
    for (const unsigned char byte : bytes) line << kHex[byte >> 4] << kHex[byte & 0xf];
    line << " IdText \"";
    for (const char c : info.IdText) {
        if (c == '\0') break;
        // Unsigned, so that the shift below gives an index of 0 to 15 even where char is signed.
        const auto code = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            line << '\\' << c;
        } else if (IsControl(c)) {
            line << "\\x" << kHex[code >> 4] << kHex[code & 0xf];
        } else {
            line << c;
        }
    }
    line << '"';
}

}  // namespace standin
