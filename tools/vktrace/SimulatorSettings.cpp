// The simulator's settings that make it behave like the traced receiver, in
// runs of its own (to run the traced run again exactly, it replays the
// trace). Each part of the simulator's model reads its own settings off the
// trace (DerivedSettings.h); what no setting can give is said in a comment.
#include "SimulatorSettings.h"

#include <algorithm>
#include <vector>

#include "DeviceAnswers.h"
#include "Escape.h"
#include "IfSignal.h"
#include "InfoRecord.h"
#include "Pipeline.h"
#include "ScanPlan.h"
#include "SettingsCheck.h"
#include "StreamPlan.h"

namespace {

// The stream's bytes, where the data file holds others than the simulated
// signal's: no setting gives them.
void StreamBytes(const LoadedTrace& loaded, sim::DerivedSettings& derived) {
    if (loaded.Traced.DataBytes == 0 || loaded.Data.Data == nullptr) return;
    const auto seed = static_cast<std::uint32_t>(derived.Values().Number("SEED", 1));
    std::vector<std::uint8_t> traced(65536);
    std::vector<std::uint8_t> simulated(traced.size());
    std::uint64_t at = 0;
    if (!sim::RewindTraceData(loaded.Data)) return;
    while (at < loaded.Traced.DataBytes) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(traced.size(), loaded.Traced.DataBytes - at));
        if (std::fread(traced.data(), 1, want, loaded.Data.Data) != want) break;
        sim::IfBytes(at, simulated.data(), static_cast<std::uint32_t>(want), seed);
        if (!std::equal(traced.begin(), traced.begin() + static_cast<std::ptrdiff_t>(want), simulated.begin())) {
            derived.Note("the stream's bytes: the settled stream's are the simulated signal; replay the trace for the "
                         "traced bytes");
            return;
        }
        at += want;
    }
}

// A value as a POSIX shell takes it: in single quotes where it is not plain.
std::string ShellQuoted(const std::string& value) {
    const bool plain = !value.empty() && value.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789,:.-_") == std::string::npos;
    if (plain) return value;
    std::string quoted = "'";
    for (char c : value) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// cmd.exe takes a line of at most 8191 characters, no % or " in a value, and
// no empty value (set "NAME=" removes the variable), in ASCII.
constexpr std::size_t kCmdLine = 8191;

bool OutsideAscii(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

int WriteSettings(const sim::DerivedSettings& derived, const std::string& model, const std::string& file, bool cmd,
                  std::FILE* out) {
    if (const auto refusal = sim::SettingsRefusal(derived.Values())) {
        Refuse("settings: the simulator refuses " + *refusal + ", which vktrace derived: a fault of vktrace's");
        return 3;
    }
    const char* comment = cmd ? "rem" : "#";
    std::fprintf(out, "%s for the simulated %s, from %s\n", comment, model.c_str(), file.c_str());
    for (const std::string& note : derived.Notes) std::fprintf(out, "%s %s\n", comment, standin::Escaped(note).c_str());
    for (const auto& [name, value] : derived.Settings) {
        if (!cmd) {
            std::fprintf(out, "export VKSIM_%s=%s\n", name.c_str(), ShellQuoted(value).c_str());
            continue;
        }
        const std::string line = "set \"VKSIM_" + name + "=" + value + "\"";
        // It reads each line in its console's code page, which need not be
        // the UTF-8 that the library reads.
        const char* cannot = value.empty()                                     ? "an empty value"
                             : value.find_first_of("%\"") != std::string::npos ? "a value with % or \""
                             : OutsideAscii(value)                              ? "a value outside ASCII"
                             : line.size() > kCmdLine                           ? "a line longer than 8191 characters"
                                                                                 : nullptr;
        if (cannot != nullptr) {
            std::fprintf(out, "rem VKSIM_%s: %s, which cmd.exe can't set\n", name.c_str(), cannot);
            continue;
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
    return 0;
}

int RunSettings(const LoadedTrace& loaded, bool cmd, std::FILE* out) {
    const sim::Trace& trace = loaded.Traced;
    sim::DerivedSettings derived;
    // The forced results first: the parts take them as they stand.
    sim::DeriveAnswers(trace, derived);
    sim::DeriveRecord(trace, derived);
    sim::DerivePipeline(trace, derived);
    sim::DeriveScan(trace, derived);
    sim::DeriveStream(trace, derived);
    StreamBytes(loaded, derived);
    if (cmd) sim::RecordInAscii(derived);
    const std::string model = trace.LibraryFile.empty() ? "library" : standin::Escaped(trace.LibraryFile);
    return WriteSettings(derived, model, loaded.Named(), cmd, out);
}
