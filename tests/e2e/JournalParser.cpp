// The simulated library's journal as the tests read it: a line, "Name arg
// ... -> result" or "@Event detail ...", by its words.
#include <algorithm>
#include <sstream>

#include "HarnessParts.h"

namespace e2e {

// Splits each line at white space into a name, arguments and a result, one entry per line in the
// journal's order, which the filters below keep.
Journal ParseJournal(const std::string& text) {
    Journal journal;
    for (const std::string& line : SplitLines(text)) {
        std::istringstream words(line);
        JournalEntry entry;
        words >> entry.Name;
        for (std::string word; words >> word;) {
            if (word == "->") {
                // Takes one word and drops the rest: "Open 0 -> 7 8" gives argument 0 and result
                // 7.
                words >> entry.Result;
                break;
            }
            entry.Arguments.push_back(word);
        }
        // A blank line still adds an entry, with an empty name.
        journal.push_back(entry);
    }
    return journal;
}

Journal ReadJournal(const std::filesystem::path& path) { return ParseJournal(ReadFile(path)); }

std::vector<std::string> Names(const Journal& journal, bool withEvents) {
    std::vector<std::string> names;
    for (const JournalEntry& entry : journal) {
        // Searching back from position 0 tests the first character alone.
        if (withEvents || entry.Name.rfind('@', 0) != 0) names.push_back(entry.Name);
    }
    return names;
}

Journal CallsNamed(const Journal& journal, const std::string& name) {
    Journal calls;
    for (const JournalEntry& entry : journal) {
        if (entry.Name == name) calls.push_back(entry);
    }
    return calls;
}

// Starts at the first match: A, B, C, B from B gives B, C, B; an absent name gives an empty list.
std::vector<std::string> NamesFrom(const Journal& journal, const std::string& from) {
    std::vector<std::string> names = Names(journal);
    const auto first = std::find(names.begin(), names.end(), from);
    return {first, names.end()};
}

}  // namespace e2e
