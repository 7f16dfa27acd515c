// A table on standard output as an engineer reads it: a header row, the
// columns lined up with two spaces between, text to the left and numbers to
// the right.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using Row = std::vector<std::string>;

// aligns: one letter a column, 'l' or 'r'; the first row is the header.
void PrintTable(std::FILE* out, const std::vector<Row>& rows, std::string_view aligns, std::string_view indent = "");
