#include "OutputLines.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// The Windows C runtimes have no line buffering (they take it for full
// buffering), and without a buffer a line goes out in pieces into a pipe or a
// file; so every platform buffers fully, and each line is flushed on its own.
constexpr std::size_t kRoomForAnyLine = 4096;

namespace {
// The program's own: given none, glibc ignores the size asked for and sizes
// a buffer by the file (1024 bytes on a terminal).
char outputBuffer[kRoomForAnyLine];
}  // namespace

void PrepareStandardOutput() { std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer); }

void WriteLine(const char* text) {
    std::puts(text);
    std::fflush(stdout);
}

void WriteFormattedLine(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}
