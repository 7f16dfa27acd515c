/*
 * Keeps derived settings as ordered name and value pairs, where Set replaces a value in place.
 * TrySet and Values put VKSIM_ before the names and pass them through SettingValues, so derived
 * values meet the same check as the process's own variables.
 */
#include "DerivedSettings.h"

#include <algorithm>

namespace sim {

void DerivedSettings::Set(const std::string& name, const std::string& value) {
    for (auto& setting : Settings) {
        if (setting.first == name) {
            setting.second = value;
            return;
        }
    }
    Settings.emplace_back(name, value);
}

void DerivedSettings::Drop(const std::string& name) {
    std::erase_if(Settings, [&name](const auto& setting) { return setting.first == name; });
}

std::optional<std::string> DerivedSettings::Get(const std::string& name) const {
    for (const auto& [known, value] : Settings) {
        if (known == name) return value;
    }
    return std::nullopt;
}

bool DerivedSettings::TrySet(const std::string& name, const std::string& value, const std::string& what) {
    // An environment of this one variable, so that a refusal can't come from another setting
    // already held.
    const SettingValues alone(Environment{{"VKSIM_" + name, value}});
    if (const auto& refusal = alone.Refusal()) {
        // The value may be long: what the setting expects is what counts.
        const auto expected = refusal->find(": expected ");
        // For `what` "the order" and SCAN_ORDER refused as backwards: "the order, which
        // VKSIM_SCAN_ORDER can't give: expected forward or reverse".
        Note(what + ", which VKSIM_" + name + " can't give" +
             (expected == std::string::npos ? std::string() : refusal->substr(expected)));
        return false;
    }
    Set(name, value);
    return true;
}

SettingValues DerivedSettings::Values() const {
    Environment environment;
    for (const auto& [name, value] : Settings) environment.emplace_back("VKSIM_" + name, value);
    return SettingValues(environment);
}

std::string JoinedItems(const std::vector<std::string>& items) {
    std::string all;
    for (const std::string& item : items) all += (all.empty() ? "" : ",") + item;
    return all;
}

}  // namespace sim
