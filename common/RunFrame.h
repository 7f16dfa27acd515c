// The frame that every program runs around its own work: load the receiver
// API library, resolve its entry points, open and configure the receiver, run
// the work phase, and give everything back in reverse order.
#pragma once

#include <span>

#include "Platform.h"
#include "ReceiverApi.h"

// How the frame treats a receiver that is, or is not, connected through USB.
enum class UsbPolicy {
    BracketWithCodec,  // announce USB and run the codec around the work phase
    UsbOnly,           // refuse a receiver that is not on USB
};

// The entry points, one per slot of the RadioApi: a profile names them by
// these, so that a misspelt one does not build.
enum class EntryPoint {
#define RADIO_ENTRY_POINT_NAME(name) name,
    RADIO_ENTRY_POINTS(RADIO_ENTRY_POINT_NAME)
#undef RADIO_ENTRY_POINT_NAME
};

// The constants in which one program's frame differs from another's.
struct ProgramProfile {
    const char* LibraryFile;  // lower case, e.g. "vkq210api.dll"
    const char* ModelName;    // named in the frame's messages, e.g. "VK-Q210"
    std::span<const EntryPoint> EntryPoints;          // resolved in this order
    std::span<const EntryPoint> RequiredEntryPoints;  // the run ends if one is missing
    UsbPolicy Policy;
};

// The loaded library and one slot per entry point: the resolved entry point,
// or null when it is not in the profile or did not resolve.
struct RadioApi {
    LibraryHandle Library = nullptr;
#define RADIO_API_SLOT(name) name##Fn name = nullptr;
    RADIO_ENTRY_POINTS(RADIO_API_SLOT)
#undef RADIO_API_SLOT
};

// The program's own operation, called at most once per run between the
// receiver's set-up and its teardown. A non-owning reference to any object
// callable as work(api, handle): what the object holds outlives RunFrame.
class WorkPhase {
public:
    template <typename Work>
    WorkPhase(Work& work)  // NOLINT(google-explicit-constructor): reads as "pass the work"
        : object_(&work), call_([](void* object, const RadioApi& api, RadioHandle handle) {
              (*static_cast<Work*>(object))(api, handle);
          }) {}

    void operator()(const RadioApi& api, RadioHandle handle) const { call_(object_, api, handle); }

private:
    void* object_;
    void (*call_)(void*, const RadioApi&, RadioHandle);
};

// Runs the whole sequence and returns the exit code, 0 on every path.
int RunFrame(const ProgramProfile& profile, WorkPhase workPhase);
