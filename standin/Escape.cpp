/*
 * Turns outside text into one line without control characters: cuts it to kShownBytes, then
 * escapes it byte by byte.
 */
#include "Escape.h"

namespace standin {

std::string Escaped(std::string_view text) {
    std::size_t shown = text.size();
    if (shown > kShownBytes) {
        // A character in bytes 4095 to 4097 is dropped whole: byte 4096 is a continuation, so the
        // cut moves back to 4095.
        shown = kShownBytes;
        // Not within a UTF-8 character: its continuation bytes are 10xxxxxx.
        while (shown > 0 && (static_cast<unsigned char>(text[shown]) & 0xc0) == 0x80) --shown;
    }
    std::string escaped;
    for (const char c : text.substr(0, shown)) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': escaped += "\\\\"; continue;
            case '\n': escaped += "\\n"; continue;
            case '\r': escaped += "\\r"; continue;
            case '\t': escaped += "\\t"; continue;
            default: break;
        }
        // Bytes from 0x80 up are no controls here, so UTF-8 passes unchanged.
        if (IsControl(c)) {
            constexpr char kHex[] = "0123456789abcdef";
            escaped += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
        } else {
            escaped += c;
        }
    }
    if (shown < text.size()) escaped += "... (" + std::to_string(text.size()) + " bytes in all)";
    return escaped;
}

}  // namespace standin
