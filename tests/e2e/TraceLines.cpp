/*
 * Turns the text of a trace into checked lines, and brings both the trace and the simulated
 * library's journal into one shape that a test can compare with ==. ParseTrace comes first: it
 * cuts the text with Split, reports each malformed line as a test failure and returns the lines
 * that can be used. TraceByThread and SimulatorByThread then each sort their calls into the
 * program's and the library's, in matching order. The functions keep no state between calls.
 */
#include "TraceLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "Expectations.h"

namespace e2e {

// Returns one piece more than there are separators: "a\n" split at "\n" gives "a" and "", and an
// empty text gives one empty piece, so the result has a first element. The separator must not be
// empty, or from would stop moving on.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string::npos;) {
        pieces.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

// Each line must be whole and of its form: a torn or interleaved line fails here.
std::vector<TraceLine> ParseTrace(const std::string& text) {
    // The checks are EXPECTs, since an ASSERT can't be used in a function that returns a value.
    // Parsing therefore goes on after a bad line and reports later ones too.
    std::vector<TraceLine> lines;
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "the trace's last line is cut";
    std::istringstream in(text);
    for (std::string whole; std::getline(in, whole);) {
        TraceLine line;
        line.Text = whole;
        std::vector<std::string> fields = Split(whole, " | ");
        std::istringstream stamp(fields[0]);
        stamp >> line.Seconds >> line.Thread;
        // For "0.9 T1" the second read runs to the end of the field and sets eof; a further word,
        // as in "0.9 T1 x", leaves it unset and the stamp is refused.
        const bool stamped = !stamp.fail() && stamp.eof() && line.Seconds >= 0 &&
                             line.Thread.size() > 1 && line.Thread[0] == 'T';
        EXPECT_TRUE(stamped && fields.size() >= 2 && !fields[1].empty()) << "malformed: " << whole;
        // IsEvent and IsCall read the first character of Journal, so a line with an empty one must
        // not get past this point.
        if (!stamped || fields.size() < 2 || fields[1].empty()) continue;
        line.Journal = fields[1];
        // Needs Journal to be set already. IsCall can't serve here, because it looks at
        // Microseconds, which is filled in below.
        const bool timed = !line.IsEvent() && !line.IsLevel();
        EXPECT_EQ(fields.size() >= 3, timed) << "a duration belongs to calls alone: " << whole;
        if (timed && fields.size() >= 3) {
            const std::string& duration = fields[2];
            char* end = nullptr;
            // strtod stops at the unit: "0.5us" gives 0.5 and leaves end at "us", which must be
            // all that remains.
            line.Microseconds = std::strtod(duration.c_str(), &end);
            EXPECT_EQ(std::string(end), "us") << whole;
            EXPECT_GE(*line.Microseconds, 0) << whole;
        }
        // The extra is the rest of the line, whatever it holds.
        for (std::size_t i = 3; i < fields.size(); ++i) {
            // Puts back the separators that Split took out, so an extra of "a | b" comes out
            // unchanged.
            line.Extra += (i > 3 ? " | " : "") + fields[i];
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> JournalsOf(const std::vector<TraceLine>& lines) {
    std::vector<std::string> journals;
    for (const TraceLine& line : lines) journals.push_back(line.Journal);
    return journals;
}

std::vector<TraceLine> Where(const std::vector<TraceLine>& lines,
                             const std::function<bool(const TraceLine&)>& keep) {
    std::vector<TraceLine> kept;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept), keep);
    return kept;
}

// CodecRead counts as the library's by its name, since it is called inside the callbacks. The
// callback keeps its bare name, as the trace writes it. Other entries that begin with '@' are
// notes and not calls, and are left out.
ByThread SimulatorByThread(const Journal& journal) {
    ByThread split;
    for (const JournalEntry& entry : journal) {
        if (entry.Name == "@CodecCallback") {
            split.Library.push_back(entry.Name);
        } else if (entry.Name == "CodecRead") {
            split.Library.push_back(Rendered({entry}).front());
        } else if (entry.Name.front() != '@') {
            split.Program.push_back(Rendered({entry}).front());
        }
    }
    return split;
}

// The trace's lines of one thread are in the order the calls began, but a
// callback's line comes when it has returned, after the CodecReads it made:
// put it back before them.
ByThread TraceByThread(const std::vector<TraceLine>& lines) {
    ByThread split;
    const auto firstCall = std::find_if(lines.begin(), lines.end(),
                                        [](const TraceLine& line) { return line.IsCall(); });
    if (firstCall == lines.end()) return split;
    // The thread of the first call is taken for the program's, and other threads count together as
    // the library's, so the lines must come from a single run.
    const std::string program = firstCall->Thread;
    std::vector<std::string> pending;
    for (const TraceLine& line : lines) {
        if (line.IsEvent() || line.IsLevel()) continue;
        if (line.Thread == program) {
            EXPECT_FALSE(line.IsCallback()) << "a callback on the program's thread: " << line.Text;
            split.Program.push_back(line.Journal);
            continue;
        }
        // The lines CodecRead A, CodecRead B, @CodecCallback become @CodecCallback, A, B, the
        // order the journal has.
        if (line.IsCallback()) {
            split.Library.push_back(line.Journal);
            split.Library.insert(split.Library.end(), pending.begin(), pending.end());
            pending.clear();
        } else {
            pending.push_back(line.Journal);
        }
    }
    // Calls with no callback line after them are kept at the end, so that they show up as a
    // difference instead of vanishing.
    split.Library.insert(split.Library.end(), pending.begin(), pending.end());
    return split;
}

// The result doesn't grow past bytes: a pad line has 35, so a trace of 20 padded to 100 stops at
// 90. A trace already that long comes back unchanged. It should end with a line end, or the first
// pad would join its last line.
std::string Padded(const std::string& trace, std::size_t bytes) {
    std::string padded = trace;
    const std::string pad = "0.9 T1 | SetPower 7 1 -> 1 | 0.5us\n";
    padded.reserve(bytes);
    while (padded.size() + pad.size() <= bytes) padded += pad;
    return padded;
}

}  // namespace e2e
