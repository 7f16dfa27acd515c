/*
 * Picks the VKSIM_ variables out of the environment, checks each against its row in the rules
 * table and keeps the good ones under their names without the prefix. The SettingValues
 * constructor does all the checking: Check cuts a value into parts, ParseItem and ParseNumber turn
 * the parts into numbers, and the first value refused leaves its message in refusal_. The lookups
 * only read values_, so a refused setting looks to them like one that is not set. The free
 * functions at the end share one SettingValues, built at the first call.
 */
#include "Settings.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "SettingRules.h"

namespace sim {
namespace {

constexpr std::string_view kPrefix = "VKSIM_";

std::string Upper(std::string_view text) {
    std::string upper(text);
    // toupper is undefined for a negative char, which a byte outside ASCII can be, so each goes
    // through unsigned char first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// VKSIM_ in any case: a name in the wrong case is a misspelt setting, not
// somebody else's variable.
bool IsSimulatorName(const std::string& name) {
    return name.size() >= kPrefix.size() && Upper(name.substr(0, kPrefix.size())) == kPrefix;
}

// There is at least one part, even for an empty text, and "1,,2" or "1,2," gives an empty part
// that ParseItem then refuses. The parts point into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

std::optional<unsigned> Digit(char c, unsigned base) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (base == 16 && c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (base == 16 && c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

// A negative number comes back as its 64-bit two's complement.
std::optional<std::uint64_t> ParseNumber(std::string_view text, const NumberRule& rule) {
    // Where Min is not negative the '-' stays in the text, and Digit refuses it below.
    const bool negative = rule.Min < 0 && !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    unsigned base = 10;
    // A bare "0x" is too short to count as hex and is refused as a decimal with a leading zero, as
    // is "-0x10" once its sign is off.
    if (rule.Hex && !negative && text.size() > 2 && text[0] == '0' &&
        (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    // 010 is 8 to C and 10 to a person: only 0 itself begins with a zero.
    if (base == 10 && text.size() > 1 && text.front() == '0') return std::nullopt;
    std::uint64_t magnitude = 0;
    for (char c : text) {
        const auto digit = Digit(c, base);
        // Tested before multiplying, since the product could wrap: after 1844674407370955161 a
        // decimal 5 still fits in 64 bits and a 6 does not.
        if (!digit || magnitude > (kMax64 - *digit) / base) return std::nullopt;
        magnitude = magnitude * base + *digit;
    }
    if (negative) {
        // The unsigned negation gives the size of Min without overflow: for the 32-bit minimum,
        // 2147483648 passes and 2147483649 is refused.
        if (magnitude > 0 - static_cast<std::uint64_t>(rule.Min)) return std::nullopt;
        return 0 - magnitude;
    }
    // Compared only for a positive Min, as a negative one cast to unsigned would be larger than
    // nearly every magnitude.
    if (rule.Min > 0 && magnitude < static_cast<std::uint64_t>(rule.Min)) return std::nullopt;
    if (magnitude > rule.Max) return std::nullopt;
    return magnitude;
}

std::optional<SettingItem> ParseItem(std::string_view item, const SettingRule& rule) {
    if (rule.Form == Shape::Map) {
        // A second colon stays in the value's text, where it is no digit, so "1:2:3" is refused.
        const auto colon = item.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const auto key = ParseNumber(item.substr(0, colon), rule.Item);
        const auto value = ParseNumber(item.substr(colon + 1), rule.Value);
        if (!key || !value) return std::nullopt;
        return SettingItem{*key, *key, *value};
    }
    // Only a range has its dash looked for here; elsewhere a '-' is left to ParseNumber as a sign.
    // A range's rule therefore needs a Min that is not negative, or the sign would be taken for
    // the dash.
    const auto dash = rule.Form == Shape::Ranges ? item.find('-') : std::string_view::npos;
    const auto first = ParseNumber(item.substr(0, dash), rule.Item);
    const auto last =
        dash == std::string_view::npos ? first : ParseNumber(item.substr(dash + 1), rule.Item);
    // A single number is its own first and last: "5" gives 5 to 5 and "3-7" gives 3 to 7, while
    // "7-3" and "5-" are refused.
    if (!first || !last || *last < *first) return std::nullopt;
    return SettingItem{*first, *last, 0};
}

// A value refused as a whole (its items may each be good) says what it
// lacks in `expected`; otherwise what the setting accepts is said.
std::optional<CheckedSetting> Check(const std::string& text, const SettingRule& rule,
                                    std::string& expected) {
    CheckedSetting checked{text, {}};
    switch (rule.Form) {
        case Shape::Text:
            if (text.size() < rule.MinLength || text.size() > rule.MaxLength) return std::nullopt;
            return checked;
        case Shape::Word:
            for (std::string_view word : Split(rule.Words, '|')) {
                if (text == word) return checked;
            }
            return std::nullopt;
        case Shape::Number:
            if (auto item = ParseItem(text, rule)) {
                checked.Items.push_back(*item);
                return checked;
            }
            return std::nullopt;
        case Shape::List:
        case Shape::Ranges:
        case Shape::Map:
            break;
    }
    // One bad part refuses the whole value, and so does an empty value, which Split returns as one
    // empty part.
    for (std::string_view part : Split(text, ',')) {
        const auto item = ParseItem(part, rule);
        if (!item) return std::nullopt;
        checked.Items.push_back(*item);
    }
    if (rule.Form != Shape::Map) return checked;
    // A key given twice would quietly take its last value.
    std::set<std::uint64_t> keys;
    std::uint64_t total = 0;
    for (const SettingItem& item : checked.Items) {
        if (!keys.insert(item.First).second) {
            expected = std::string("each ") + rule.Item.Noun + " once";
            return std::nullopt;
        }
        // Each value is at most 32 bits: the sum can't wrap before it is refused.
        total += item.Value;
        // With a total of 60000, two pauses of 30000 pass and a third of 1 is refused, though each
        // is within its own bounds.
        if (rule.MaxTotal != 0 && total > rule.MaxTotal) {
            expected = "at most " + std::to_string(rule.MaxTotal) + " " + rule.Value.Noun + " in all";
            return std::nullopt;
        }
    }
    return checked;
}

std::string Bounds(const NumberRule& rule) {
    return "from " + std::to_string(rule.Min) + " to " + std::to_string(rule.Max) +
           (rule.Hex ? " (decimal, or hex with 0x)" : "");
}

// What a setting accepts, as the message after "expected".
std::string Accepted(const SettingRule& rule) {
    // Text and Word rows have no noun, and a std::string can't be made from a null pointer.
    const std::string item = rule.Item.Noun != nullptr ? rule.Item.Noun : "";
    switch (rule.Form) {
        case Shape::Text:
            return rule.Accepts;
        case Shape::Word: {
            const auto words = Split(rule.Words, '|');
            std::string text;
            for (std::size_t i = 0; i < words.size(); ++i) {
                // The last word is joined with "or", the ones before it with commas: "a, b or c".
                if (i != 0) text += i + 1 == words.size() ? " or " : ", ";
                text += words[i];
            }
            return text;
        }
        case Shape::Number:
            // Where just one number is accepted, the message gives it alone instead of a range
            // from 0 to 0.
            if (rule.Item.Min >= 0 && static_cast<std::uint64_t>(rule.Item.Min) == rule.Item.Max) {
                return std::to_string(rule.Item.Max);
            }
            return item + " " + Bounds(rule.Item);
        case Shape::List:
            return item + ",... with each " + item + " " + Bounds(rule.Item);
        case Shape::Ranges:
            return item + " or first-last,... with each " + item + " " + Bounds(rule.Item);
        case Shape::Map:
            // SCAN_LEVELS, for one, reads "slot:level,... with each slot from 0 to 1000 and each
            // level from 0 to 255".
            return item + ":" + rule.Value.Noun + ",... with each " + item + " " +
                   Bounds(rule.Item) + " and each " + rule.Value.Noun + " " + Bounds(rule.Value);
    }
    return "";
}

// The fewest insertions, deletions and replacements that turn a into b; two swapped letters count
// as 2. One row is enough: after round i, row[j] is the distance between the first i characters of
// a and the first j of b, and diagonal keeps the previous round's row[j - 1], already overwritten.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// For a name that is not a setting: the known one it most likely meant.
std::string UnknownName(const std::string& name) {
    constexpr std::size_t kLikelyTypo = 3;
    const std::string upper = Upper(name.substr(kPrefix.size()));
    const SettingRule* closest = nullptr;
    // Starting one above the limit, only a distance of 3 or less is ever taken; of equally close
    // names the first in the table stays.
    std::size_t distance = kLikelyTypo + 1;
    for (const SettingRule& rule : KnownSettings()) {
        // Lengths further apart than a likely typo can't be one: the cost of
        // a long name stays that of the short ones.
        const std::size_t length = std::string_view(rule.Name).size();
        if (upper.size() > length + kLikelyTypo || length > upper.size() + kLikelyTypo) continue;
        // Both sides are in capitals, so a name wrong only in its case has distance 0; the
        // suggestion still shows the table's own spelling.
        const std::size_t d = EditDistance(upper, Upper(rule.Name));
        if (d < distance) {
            distance = d;
            closest = &rule;
        }
    }
    std::string text = "the name of a known setting";
    if (closest != nullptr) text += ", such as " + std::string(kPrefix) + closest->Name;
    return text;
}

}  // namespace

bool CallSet::Contains(std::uint32_t call) const {
    // Both ends belong to a range: "3-5,9" holds 5 but not 6.
    return std::any_of(Ranges.begin(), Ranges.end(),
                       [call](const auto& range) { return range.first <= call && call <= range.second; });
}

SettingValues::SettingValues(const Environment& environment) {
    Environment mine;
    for (const auto& variable : environment) {
        if (IsSimulatorName(variable.first)) mine.push_back(variable);
    }
    // Checked in the order of their names, so that the first bad one is the
    // same whatever order the platform lists them in. Of a name set twice
    // only the first value counts, as for getenv.
    std::stable_sort(mine.begin(), mine.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const auto& [name, value] = mine[i];
        // The sort has put equal names side by side, so looking one back finds every repeat. Names
        // that differ in case are not equal and are each checked.
        if (i != 0 && name == mine[i - 1].first) continue;
        const std::string shortName = name.substr(kPrefix.size());
        // The prefix must match exactly here: vksim_SEED gets no rule and is refused, with
        // VKSIM_SEED suggested.
        const SettingRule* rule =
            name.compare(0, kPrefix.size(), kPrefix) == 0 ? FindSetting(shortName) : nullptr;
        std::optional<CheckedSetting> checked;
        std::string expected;
        if (rule != nullptr) checked = Check(value, *rule, expected);
        if (checked) {
            values_.emplace(shortName, std::move(*checked));
        } else if (!refusal_) {
            // An explanation from Check goes before the general one. A SEED of abc ends in
            // "expected a seed from 0 to 4294967295".
            if (expected.empty()) expected = rule != nullptr ? Accepted(*rule) : UnknownName(name);
            refusal_ = Escaped(name) + "=" + Escaped(value) + ": expected " + expected;
        }
    }
}

// The pointer leads into values_, so it must not outlive this object.
const CheckedSetting* SettingValues::Find(const std::string& name) const {
    const auto found = values_.find(name);
    return found != values_.end() ? &found->second : nullptr;
}

std::optional<std::string> SettingValues::Text(const std::string& name) const {
    if (const CheckedSetting* setting = Find(name)) return setting->Text;
    return std::nullopt;
}

std::optional<std::uint64_t> SettingValues::OptionalNumber(const std::string& name) const {
    const CheckedSetting* setting = Find(name);
    // Text and Word settings carry no items, so they have no number even when set.
    if (setting == nullptr || setting->Items.empty()) return std::nullopt;
    return setting->Items.front().First;
}

std::uint64_t SettingValues::Number(const std::string& name, std::uint64_t fallback) const {
    return OptionalNumber(name).value_or(fallback);
}

std::vector<std::uint32_t> SettingValues::NumberList(const std::string& name) const {
    std::vector<std::uint32_t> numbers;
    if (const CheckedSetting* setting = Find(name)) {
        for (const SettingItem& item : setting->Items) {
            // The cast keeps the low 32 bits. Order and repeats stay as given; NumberSet drops
            // both.
            numbers.push_back(static_cast<std::uint32_t>(item.First));
        }
    }
    return numbers;
}

std::set<std::uint32_t> SettingValues::NumberSet(const std::string& name) const {
    const std::vector<std::uint32_t> numbers = NumberList(name);
    return {numbers.begin(), numbers.end()};
}

std::map<std::uint32_t, std::uint32_t> SettingValues::NumberMap(const std::string& name) const {
    std::map<std::uint32_t, std::uint32_t> numbers;
    if (const CheckedSetting* setting = Find(name)) {
        for (const SettingItem& item : setting->Items) {
            // A value of -1 arrives as 4294967295, the same 32 bits as a signed -1, for the caller
            // to convert back.
            numbers[static_cast<std::uint32_t>(item.First)] = static_cast<std::uint32_t>(item.Value);
        }
    }
    return numbers;
}

CallSet SettingValues::Calls(const std::string& name) const {
    CallSet calls;
    if (const CheckedSetting* setting = Find(name)) {
        for (const SettingItem& item : setting->Items) {
            // Ranges are kept as pairs and not expanded, so "1-4294967295" costs one entry.
            calls.Ranges.emplace_back(static_cast<std::uint32_t>(item.First),
                                      static_cast<std::uint32_t>(item.Last));
        }
    }
    return calls;
}

const SettingValues& Settings() {
    // Built once, even when several threads call first together; later changes to the environment
    // are not seen.
    static const SettingValues settings(ProcessEnvironment());
    return settings;
}

std::optional<std::string> Setting(const std::string& name) { return Settings().Text(name); }

std::uint64_t NumberSetting(const std::string& name, std::uint64_t fallback) {
    return Settings().Number(name, fallback);
}

std::vector<std::uint32_t> NumberListSetting(const std::string& name) {
    return Settings().NumberList(name);
}

std::set<std::uint32_t> NumberSetSetting(const std::string& name) {
    return Settings().NumberSet(name);
}

std::map<std::uint32_t, std::uint32_t> NumberMapSetting(const std::string& name) {
    return Settings().NumberMap(name);
}

CallSet CallSetting(const std::string& name) { return Settings().Calls(name); }

// Null means that no result is forced, which differs from a forced 0. The entry point's name must
// match the table's spelling, as in RESULT_GetInfo.
std::optional<std::uint32_t> ForcedResult(const char* entryPoint) {
    const auto result = Settings().OptionalNumber(std::string("RESULT_") + entryPoint);
    if (!result) return std::nullopt;
    return static_cast<std::uint32_t>(*result);
}

}  // namespace sim
