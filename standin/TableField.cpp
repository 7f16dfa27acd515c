/*
 * Packs a table of frequencies into runs of equal steps, and unpacks such text again. The writer
 * takes the longest run at each position; the reader checks each run before it keeps it, so that
 * expanding the runs later needs no checks of its own.
 */
#include "TableField.h"

#include <charconv>
#include <limits>

namespace standin {
namespace {

constexpr std::string_view kName = "frequencies ";

// Digits as the tracer writes them: no sign, no leading zero but 0 itself.
std::optional<std::uint64_t> Digits(std::string_view text, std::uint64_t max) {
    // One spelling for each number: "007" is refused, "0" is not.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
    return value;
}

}  // namespace

void AppendTableField(LineText& line, const std::uint32_t* slots, std::uint32_t count) {
    line << kName;
    for (std::uint32_t i = 0; i < count;) {
        // The longest run from i whose steps are one and the same.
        std::uint32_t end = i + 1;
        // In 64 bits, as a falling table has negative steps; the last slot has no step and stands
        // alone.
        const std::int64_t step = end < count ? std::int64_t{slots[end]} - slots[i] : 0;
        while (end < count && std::int64_t{slots[end]} - slots[end - 1] == step) ++end;
        if (i != 0) line << ',';
        line << ArgumentText(slots[i]);
        // Two frequencies always share a step, so a run needs three. In 1,5,6,7 the pair 1,5 is
        // dropped to 1 alone, and 5 begins the next run: "1,5+1x3".
        if (end - i > 2) {
            line << (step < 0 ? '-' : '+') << ArgumentText(step < 0 ? -step : step) << 'x' << ArgumentText(end - i);
        } else {
            end = i + 1;
        }
        i = end;
    }
}

std::optional<std::vector<FrequencyRun>> ReadTableField(std::string_view extra, std::uint32_t count) {
    if (extra.substr(0, kName.size()) != kName) return std::nullopt;
    std::string_view runs = extra.substr(kName.size());
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    std::vector<FrequencyRun> table;
    std::uint64_t held = 0;
    while (true) {
        const std::string_view run = runs.substr(0, runs.find(','));
        const auto sign = run.find_first_of("+-");
        const auto times = run.find('x');
        const auto first = Digits(run.substr(0, sign), kMax);
        if (!first) return std::nullopt;
        std::uint64_t step = 0;
        std::uint64_t many = 1;
        if (sign != std::string_view::npos) {
            const auto stepText = Digits(run.substr(sign + 1, times == std::string_view::npos ? times : times - sign - 1), kMax);
            const auto manyText = times == std::string_view::npos ? std::nullopt : Digits(run.substr(times + 1), count);
            // The writer makes no run shorter than three, so a smaller count is refused.
            if (!stepText || !manyText || *manyText < 3) return std::nullopt;
            step = *stepText;
            many = *manyText;
        }
        // Held never passes count, so the subtraction below can't wrap. The last frequency lies
        // many - 1 steps from the first: 600000+200x1001 ends at 800000.
        const bool down = sign != std::string_view::npos && run[sign] == '-';
        // Every frequency of the run within 32 bits, and no more of them than the table holds.
        if (many > count - held || (down ? step * (many - 1) > *first : *first + step * (many - 1) > kMax)) {
            return std::nullopt;
        }
        table.push_back({static_cast<std::uint32_t>(*first), down ? -static_cast<std::int64_t>(step) : static_cast<std::int64_t>(step),
                         static_cast<std::uint32_t>(many)});
        held += many;
        // The last run reaches the end of the text; after a trailing comma an empty run is left,
        // which Digits refuses.
        if (run.size() == runs.size()) break;
        runs.remove_prefix(run.size() + 1);
    }
    if (held != count) return std::nullopt;
    return table;
}

std::vector<std::uint32_t> TableFrequencies(const std::vector<FrequencyRun>& runs, std::size_t most) {
    std::vector<std::uint32_t> frequencies;
    for (const FrequencyRun& run : runs) {
        // The limit is tested for each frequency, so a run with a huge count adds no more than
        // most allows.
        for (std::uint32_t k = 0; k < run.Count && frequencies.size() < most; ++k) {
            frequencies.push_back(static_cast<std::uint32_t>(run.First + run.Step * k));
        }
    }
    return frequencies;
}

}  // namespace standin
