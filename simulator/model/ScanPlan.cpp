#include "ScanPlan.h"

#include <algorithm>
#include <string>

#include "MediumWaveBand.h"
#include "SettingRules.h"
#include "TracedArguments.h"

namespace sim {

ScanPlan MakeScanPlan(const SettingValues& settings, const std::uint32_t* frequencies, std::uint32_t count) {
    ScanPlan plan;
    plan.Frequencies.assign(frequencies, frequencies + count);
    for (std::uint32_t i = 0; i < count; ++i) plan.Order.push_back(i);
    if (settings.Text("SCAN_ORDER").value_or("forward") == "reverse") {
        std::reverse(plan.Order.begin(), plan.Order.end());
    }
    plan.Levels = settings.NumberMap("SCAN_LEVELS");
    plan.Transient = settings.NumberMap("SCAN_TRANSIENT");
    plan.Never = settings.NumberSet("SCAN_NEVER");
    plan.SlotTime = std::chrono::microseconds(settings.Number("SCAN_SLOT_US", 1000));
    plan.Seed = static_cast<std::uint32_t>(settings.Number("SEED", 1));
    return plan;
}

namespace {

std::uint32_t LevelOf(const ScanPlan& plan, std::uint32_t index) {
    if (auto level = plan.Levels.find(index); level != plan.Levels.end()) return level->second;
    return MediumWaveLevel(plan.Frequencies[index], plan.Seed);
}

}  // namespace

std::vector<ScanStep> ScanSteps(const ScanPlan& plan) {
    std::vector<ScanStep> steps;
    std::vector<std::uint32_t> lateLevels;  // slots that first get a transient value
    for (std::uint32_t index : plan.Order) {
        if (plan.Never.count(index) != 0) {
            steps.push_back({index, std::nullopt, false});
        } else if (auto transient = plan.Transient.find(index); transient != plan.Transient.end()) {
            steps.push_back({index, transient->second, false});
            lateLevels.push_back(index);
        } else {
            steps.push_back({index, LevelOf(plan, index), true});
        }
    }
    for (std::uint32_t index : lateLevels) steps.push_back({index, LevelOf(plan, index), true});
    return steps;
}

namespace {

// The levels of a scan as a pass of the plan leaves them: slot -> level.
std::map<std::uint32_t, std::uint32_t> Filled(const ScanPlan& plan) {
    std::map<std::uint32_t, std::uint32_t> filled;
    for (const ScanStep& step : ScanSteps(plan)) {
        if (step.Level) filled[step.Slot] = *step.Value;
    }
    return filled;
}

// The table of a traced BlockScan: its frequencies where the trace has them,
// else zeros, at which every level must be a chosen one.
std::vector<std::uint32_t> TableOf(const TracedCall& call) {
    const auto slots = static_cast<std::size_t>(TracedNumber(call, 2));
    std::vector<std::uint32_t> table = standin::TableFrequencies(call.Table, slots);
    table.resize(slots, 0);
    return table;
}

bool IsScan(const TracedCall& call) { return call.Name == "BlockScan" && !call.Missing && call.Value != 0; }

}  // namespace

void DeriveScan(const Trace& trace, DerivedSettings& derived) {
    const auto scan = std::find_if(trace.Calls.begin(), trace.Calls.end(), IsScan);
    if (scan == trace.Calls.end()) return;
    if (std::any_of(trace.Marks.begin(), trace.Marks.end(), [](const auto& m) { return m.Name == "@LevelsNotTraced"; })) {
        derived.Note("BlockScan: the trace holds no levels (@LevelsNotTraced), which no setting gives");
        return;
    }
    const TracedCall& call = *scan;
    const auto slots = static_cast<std::size_t>(TracedNumber(call, 2));
    // Slots the settings can name: those of the simulator's table of 1001.
    const std::size_t named = static_cast<std::size_t>(FindSetting("SCAN_NEVER")->Item.Max) + 1;
    if (slots > named) {
        derived.Note("BlockScan of line " + std::to_string(call.Line) + ": a table of " + std::to_string(slots) +
                     " slots, more than the " + std::to_string(named) + " the scan's settings name");
        return;
    }
    const std::vector<TracedLevel> levels(trace.Levels.begin() + static_cast<std::ptrdiff_t>(call.First),
                                          trace.Levels.begin() + static_cast<std::ptrdiff_t>(call.First + call.Count));
    std::vector<bool> filled(slots, false);
    for (const TracedLevel& level : levels) filled[level.Index] = true;
    std::vector<std::string> never;
    for (std::size_t slot = 0; slot < slots; ++slot) {
        if (!filled[slot]) never.push_back(std::to_string(slot));
    }
    if (!never.empty()) derived.TrySet("SCAN_NEVER", JoinedItems(never), "the slots the block scan never filled");
    if (!levels.empty()) {
        const bool reverse = levels.front().Index > levels.back().Index;
        if (reverse) derived.Set("SCAN_ORDER", "reverse");
        // The last level's step: its place in the order, never-filled slots taking theirs.
        const std::size_t step = reverse ? slots - levels.back().Index : levels.back().Index + 1;
        const std::int64_t perSlot = (levels.back().AtNs - call.StartNs) / static_cast<std::int64_t>(step);
        const auto us = static_cast<std::uint64_t>(std::max<std::int64_t>(perSlot + 500, 0) / 1000);
        derived.Set("SCAN_SLOT_US", std::to_string(std::min(us, FindSetting("SCAN_SLOT_US")->Item.Max)));
    }
    // The levels other than the band's at the table's frequencies.
    const std::vector<std::uint32_t> table = TableOf(call);
    if (call.Table.empty()) {
        derived.Note("BlockScan of line " + std::to_string(call.Line) +
                     ": the trace lacks the table's frequencies (an older tracer's), so every level is a chosen one");
    }
    const ScanPlan plan = MakeScanPlan(derived.Values(), table.data(), static_cast<std::uint32_t>(table.size()));
    const std::map<std::uint32_t, std::uint32_t> band = Filled(plan);
    std::vector<std::string> chosen;
    for (const TracedLevel& level : levels) {
        const auto own = band.find(level.Index);
        if (call.Table.empty() || own == band.end() || own->second != level.Level) {
            chosen.push_back(std::to_string(level.Index) + ":" + std::to_string(level.Level));
        }
    }
    std::sort(chosen.begin(), chosen.end(), [](const std::string& a, const std::string& b) {
        return std::stoul(a) < std::stoul(b);
    });
    if (!chosen.empty()) derived.TrySet("SCAN_LEVELS", JoinedItems(chosen), "the block scan's levels");
    // Each scan filled by the settings, against the trace.
    const SettingValues values = derived.Values();
    for (const TracedCall& other : trace.Calls) {
        if (!IsScan(other)) continue;
        if (static_cast<std::size_t>(TracedNumber(other, 2)) > named) {
            derived.Note("BlockScan of line " + std::to_string(other.Line) + ": a table of more than the " +
                         std::to_string(named) + " slots the scan's settings name");
            continue;
        }
        const std::vector<std::uint32_t> frequencies = TableOf(other);
        const std::map<std::uint32_t, std::uint32_t> settled =
            Filled(MakeScanPlan(values, frequencies.data(), static_cast<std::uint32_t>(frequencies.size())));
        std::map<std::uint32_t, std::uint32_t> traced;
        for (std::size_t i = other.First; i < other.First + other.Count; ++i) {
            traced[trace.Levels[i].Index] = trace.Levels[i].Level;
        }
        if (settled != traced) {
            derived.Note("BlockScan of line " + std::to_string(other.Line) +
                         ": its levels are not the first scan's, which the settings give to every scan");
        }
    }
}

}  // namespace sim
