// The programs' lines on standard output: fully buffered, with room for any
// line, and each line sent on by itself, so that it reaches a console, a
// pipe or a file whole, in one write, as soon as it is written.
#pragma once

// Lets the compiler check each formatted line's arguments against its format,
// in the dialect of the printf in use.
#if defined(__MINGW_PRINTF_FORMAT)
#define RADIO_PRINTF_FORMAT(at, first) __attribute__((format(__MINGW_PRINTF_FORMAT, at, first)))
#elif defined(__GNUC__)
#define RADIO_PRINTF_FORMAT(at, first) __attribute__((format(printf, at, first)))
#else
#define RADIO_PRINTF_FORMAT(at, first)
#endif

// Standard output as every program writes it; called by the frame before its
// first line.
void PrepareStandardOutput();
// A fixed line: the text, then the line end.
void WriteLine(const char* text);
// A formatted line, as printf formats it; the format ends with the line end.
void WriteFormattedLine(const char* format, ...) RADIO_PRINTF_FORMAT(1, 2);
