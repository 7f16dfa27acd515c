// A long trace for timing its readers: a trace's calls between its first
// SetFreqPipelined and its CodecStop, repeated with their times moved on,
// between the trace's own first and last lines, to a given number of lines.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// False when the sample has no such calls or the file can't be written.
bool WriteLongTrace(const std::string& sample, std::size_t lines, const std::string& path);

}  // namespace bench
