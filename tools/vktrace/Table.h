// A table on standard output as an engineer reads it: a header row, the
// columns lined up with two spaces between, text to the left and numbers to
// the right.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

using Row = std::vector<std::string>;

// aligns: one letter a column, 'l' or 'r'; the first row is the header.
void PrintTable(std::FILE* out, const std::vector<Row>& rows, std::string_view aligns, std::string_view indent = "");

// Writes the parts one after another, numbers in decimal, text as it is:
// counts are written without printf's %zu, which the C runtime's own printf
// on Windows lacks.
template <typename Part>
std::string Text(const Part& part) {
    if constexpr (std::is_arithmetic_v<Part>) {
        return std::to_string(part);
    } else {
        return std::string(part);
    }
}
template <typename... Parts>
void Put(std::FILE* out, const Parts&... parts) {
    const std::string line = (Text(parts) + ...);
    std::fputs(line.c_str(), out);
}
