/*
 * Prints rows in two passes, the first finding each column's widest cell in bytes, the second
 * padding to it; cells beyond the letters of aligns are dropped.
 */
#include "Table.h"

#include <algorithm>

void PrintTable(std::FILE* out, const std::vector<Row>& rows, std::string_view aligns, std::string_view indent) {
    std::vector<std::size_t> widths(aligns.size(), 0);
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    for (const Row& row : rows) {
        std::string line(indent);
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
            const std::string pad(widths[c] - row[c].size(), ' ');
            if (c > 0) line += "  ";
            line += aligns[c] == 'r' ? pad + row[c] : row[c] + (c + 1 < row.size() ? pad : "");
        }
        // On a blank line npos + 1 wraps to 0, so all of it goes.
        line.erase(line.find_last_not_of(' ') + 1);
        std::fprintf(out, "%s\n", line.c_str());
    }
}
