// The simulated library's two backends, each the whole set of entry points
// as one table: the scenario model (model/) and the replay of a trace
// (replay/). Exports.cpp chooses one at the first call, for the whole run,
// and does the work every call shares around the backend's slot: the call's
// journal text, the settings' check, a forced result and the journal line.
// A backend supplies only its answer and its effect.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "ReceiverApi.h"

namespace sim {

// What the backend is asked with: the call as the journal shows it, "Name
// arg ...", the result that fails it, and whether a failure is forced on it
// (a pipelined call's VKSIM_RESULT_<EntryPoint>): then a call that reaches
// the receiver takes its time and changes nothing.
template <typename Result>
struct Call {
    const std::string& Text;
    Result Failure;
    bool ForcedFailure = false;
    // When the entry point was called, before the settings' check: a call
    // that takes a set time takes it from here.
    std::chrono::steady_clock::time_point Began;
};

// A backend's answer to one call.
template <typename Result>
struct Answer {
    Result Value;
    // The call's effect once its line is journaled (a scan or stream that
    // journals of its own, the reading's @Reading, a replay's pace); skipped
    // when a forced failure takes the answer's place.
    std::function<void()> Then = {};
    // Whether the call reached the receiver: a forced result replaces only
    // such an answer. Not a call the library refuses by itself (no open
    // receiver, a wrong handle, a null pointer or a size it does not take),
    // nor a scan or stream whose thread could not start.
    bool Reached = true;
    // The traced library lacked the entry point: journaled as "@Missing <call>
    // -> result".
    bool Missing = false;
    // What the backend holds until the call is journaled: a thread it started
    // that must not begin before, so that what it journals comes after the call.
    std::shared_ptr<void> Hold = {};
};

template <typename Fn>
struct BackendSlot;
template <typename Result, typename... Arguments>
struct BackendSlot<Result(RADIO_CALL*)(Arguments...)> {
    using Type = Answer<Result> (*)(const Call<Result>&, Arguments...);
};

// One slot per entry point, of the entry point's own arguments.
struct Backend {
#define SIM_BACKEND_SLOT(name) BackendSlot<name##Fn>::Type name = nullptr;
    RADIO_ENTRY_POINTS(SIM_BACKEND_SLOT)
#undef SIM_BACKEND_SLOT
};

// Declares, in the namespace where it is used, every slot of a backend, for
// it to define them and fill its table with SIM_BACKEND_TABLE: one that
// differs from the entry point's arguments does not compile.
#define SIM_DECLARE_SLOT(name) std::remove_pointer_t<sim::BackendSlot<name##Fn>::Type> name;
#define SIM_DECLARE_BACKEND RADIO_ENTRY_POINTS(SIM_DECLARE_SLOT)
#define SIM_TABLE_SLOT(name) &name,
#define SIM_BACKEND_TABLE sim::Backend{RADIO_ENTRY_POINTS(SIM_TABLE_SLOT)}

namespace model {
SIM_DECLARE_BACKEND
const Backend& Entries();
}  // namespace model

namespace replay {
SIM_DECLARE_BACKEND
const Backend& Entries();
}  // namespace replay

}  // namespace sim
