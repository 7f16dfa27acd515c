// Settings read off a trace, for the plain simulated library to behave as the
// traced receiver did. Each part of the model derives its own settings beside
// the rules that read them (Pipeline.cpp, StreamPlan.cpp, ScanPlan.cpp,
// InfoRecord.cpp, DeviceAnswers.cpp), checks them by answering the trace's
// calls by those rules, and says in a note what no setting gives.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Settings.h"

namespace sim {

struct DerivedSettings {
    // Names without VKSIM_, in the order derived.
    std::vector<std::pair<std::string, std::string>> Settings;
    // What no setting gives, one sentence each, e.g. "the stream's bytes: ...".
    std::vector<std::string> Notes;

    // In place of one of the same name.
    void Set(const std::string& name, const std::string& value);
    void Drop(const std::string& name);
    std::optional<std::string> Get(const std::string& name) const;
    void Note(std::string note) { Notes.push_back(std::move(note)); }
    // Set where the simulator's check takes the value; else a note that
    // `what` is given by no setting, and why. Whether it was set.
    bool TrySet(const std::string& name, const std::string& value, const std::string& what);
    // As the library reads them, each checked.
    SettingValues Values() const;
};

// Items joined by commas, as a list setting takes them.
std::string JoinedItems(const std::vector<std::string>& items);

}  // namespace sim
