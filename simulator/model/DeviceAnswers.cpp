#include "DeviceAnswers.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Device.h"
#include "Pipeline.h"
#include "SettingRules.h"

namespace sim {
namespace {

bool Pipelined(const std::string& name) { return name == "SetFreqPipelined" || name == "GetSSPipelined"; }

// The result a call of the entry point answers on the open receiver, where
// the simulator has one: none for the handle and what CodecRead hands out.
std::optional<std::uint32_t> OwnResult(const std::string& name) {
    if (name == "OpenRadioDevice" || name == "CodecRead") return std::nullopt;
    return Pipelined(name) ? static_cast<std::uint32_t>(kPipelineDone) : kAnswerDone;
}

// OPEN_MS, CLOSE_MS: the whole milliseconds of the median call, which the
// simulator sleeps and then answers.
void Pace(const Trace& trace, const char* name, const char* setting, DerivedSettings& derived) {
    std::vector<std::int64_t> ns;
    for (const TracedCall& call : trace.Calls) {
        if (call.Name == name && !call.Missing) ns.push_back(call.DurationNs);
    }
    if (ns.empty()) return;
    std::sort(ns.begin(), ns.end());
    const auto ms = static_cast<std::uint64_t>(ns[(ns.size() - 1) / 2] / 1000000);
    if (ms > 0) derived.Set(setting, std::to_string(std::min(ms, FindSetting(setting)->Item.Max)));
}

}  // namespace

void DeriveAnswers(const Trace& trace, DerivedSettings& derived) {
    std::map<std::string, std::vector<std::uint32_t>> results;  // in the entry points' order of first call
    std::vector<std::string> order;
    std::set<std::string> missing;
    const auto add = [&](const TracedCall& call) {
        const std::string name(call.Name);
        if (results.find(name) == results.end()) order.push_back(name);
        results[name].push_back(call.Value);
        if (call.Missing) missing.insert(name);
    };
    for (const TracedCall& call : trace.Calls) add(call);
    for (const TracedCallback& callback : trace.Callbacks) {
        for (const TracedCall& read : callback.Reads) add(read);
    }
    for (const std::string& name : order) {
        const std::vector<std::uint32_t>& values = results[name];
        const std::set<std::uint32_t> distinct(values.begin(), values.end());
        if (missing.count(name) != 0) {
            // The tracer answered its failure: so does the simulator, forced.
            derived.Set("RESULT_" + name, std::to_string(*distinct.begin()));
            derived.Note(name + ": the traced library lacks it, which no setting gives; VKSIM_RESULT_" + name +
                         " answers as the tracer did");
            continue;
        }
        const std::optional<std::uint32_t> own = OwnResult(name);
        if (distinct.size() != 1) {
            if (name != "CodecRead" && !Pipelined(name)) {
                derived.Note(name + ": its calls answer " + std::to_string(distinct.size()) +
                             " results in turn, which no setting gives");
            }
            continue;
        }
        const std::uint32_t value = *distinct.begin();
        if (name == "OpenRadioDevice") {
            if (value == kAnswerFailed) derived.Set("RESULT_" + name, "0");
            if (value != kAnswerFailed && value != kDeviceHandle) {
                derived.Note("OpenRadioDevice: the handle " + std::to_string(value) + ", where the simulator's is " +
                             std::to_string(kDeviceHandle) + ", which no setting gives");
            }
        } else if (own && value != *own) {
            derived.TrySet("RESULT_" + name, std::to_string(value), name + "'s result " + std::to_string(value));
        }
    }
    Pace(trace, "OpenRadioDevice", "OPEN_MS", derived);
    Pace(trace, "CloseRadioDevice", "CLOSE_MS", derived);
}

}  // namespace sim
