// The block scan's pass as the settings shape it: which slot is measured at
// each step and what it gets, taking no time; the scan thread
// (BlockScanner.cpp) takes a slot time a step.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "DerivedSettings.h"
#include "Settings.h"
#include "TraceReader.h"

namespace sim {

struct ScanPlan {
    std::vector<std::uint32_t> Order;                  // slot indices, in measuring order
    std::vector<std::uint32_t> Frequencies;            // as the table held them at the start
    std::map<std::uint32_t, std::uint32_t> Levels;     // VKSIM_SCAN_LEVELS: slot -> level
    std::map<std::uint32_t, std::uint32_t> Transient;  // VKSIM_SCAN_TRANSIENT: slot -> first value
    std::set<std::uint32_t> Never;                     // VKSIM_SCAN_NEVER: slots left pending
    std::chrono::microseconds SlotTime{1000};          // VKSIM_SCAN_SLOT_US
    std::uint32_t Seed = 1;                            // VKSIM_SEED
};

ScanPlan MakeScanPlan(const SettingValues& settings, const std::uint32_t* frequencies, std::uint32_t count);

// One step of a pass, due a slot time after the one before it: the value
// the slot gets (none for a slot never filled), and whether it is its level.
struct ScanStep {
    std::uint32_t Slot = 0;
    std::optional<std::uint32_t> Value;
    bool Level = false;
};

// The pass in order: each slot measured, then the transient slots' levels.
std::vector<ScanStep> ScanSteps(const ScanPlan& plan);

// The scan's settings that fill the trace's first block scan as traced: its
// time a slot, its order, the slots it never filled and the levels other
// than the simulated band's at the table's frequencies (every level, of a
// trace without them). Each scan of the trace is then filled by those
// settings, and a level that comes otherwise is said in a note.
void DeriveScan(const Trace& trace, DerivedSettings& derived);

}  // namespace sim
