// The extra of BlockScan's line in a trace, written here beside its reader
// (TraceReader.*): "frequencies <runs>", the table's frequencies as the
// program handed them over, before the library wrote a level into any slot.
// A run is one frequency, or "<first>+<step>x<count>" (or "-<step>") for
// count frequencies from first, each step apart; runs are separated by
// commas, e.g. "frequencies 600000+200x1001" or "frequencies 612000,657000".
// A trace of an older tracer lacks the field.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "JournalLine.h"

namespace standin {

// Count frequencies from First, each Step apart; kept as runs, so that a
// table's size is bounded by its line's, not by a count that a line names.
struct FrequencyRun {
    std::uint32_t First = 0;
    std::int64_t Step = 0;
    std::uint32_t Count = 1;

    bool operator==(const FrequencyRun&) const = default;
};

void AppendTableField(LineText& line, const std::uint32_t* slots, std::uint32_t count);
// The runs of an extra written so, of count frequencies; none when it is not
// one, or holds another number of them.
std::optional<std::vector<FrequencyRun>> ReadTableField(std::string_view extra, std::uint32_t count);
// The first `most` frequencies of the runs, in the table's order.
std::vector<std::uint32_t> TableFrequencies(const std::vector<FrequencyRun>& runs, std::size_t most);

}  // namespace standin
