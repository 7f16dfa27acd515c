// The frame that every program runs around its own work: load the receiver
// API library, resolve its entry points, open and configure the receiver, run
// the work phase, and give everything back in reverse order.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <span>

#include "Platform.h"
#include "ReceiverApi.h"

// Lets the compiler check each formatted line's arguments against its format,
// in the dialect of the printf in use.
#if defined(__MINGW_PRINTF_FORMAT)
#define RADIO_PRINTF_FORMAT(at, first) __attribute__((format(__MINGW_PRINTF_FORMAT, at, first)))
#elif defined(__GNUC__)
#define RADIO_PRINTF_FORMAT(at, first) __attribute__((format(printf, at, first)))
#else
#define RADIO_PRINTF_FORMAT(at, first)
#endif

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

// Standard output as every program writes it: fully buffered, with room for
// any line, and each line sent on by itself, so that it reaches a console, a
// pipe or a file whole, in one write, as soon as it is written. Called by the
// frame before its first line.
void PrepareStandardOutput();
// A fixed line: the text, then the line end.
void WriteLine(const char* text);
// A formatted line, as printf formats it; the format ends with the line end.
void WriteFormattedLine(const char* format, ...) RADIO_PRINTF_FORMAT(1, 2);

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

// How a wait for the library's work in the background ended.
enum class WaitEnd { Arrived, StopRequested, OutOfPatience };

// A wait for work that the library does in the background, with patience: it
// gives up once the work's progress has not grown for the patience, counted
// in the time the program was running. A gap between two looks far longer
// than a look takes (the run was suspended) is left out.
class ProgressWait {
public:
    // Sleeps `pause` between two looks; with none, looks again at once.
    explicit ProgressWait(std::chrono::seconds patience,
                          std::chrono::milliseconds pause = std::chrono::milliseconds(0));

    // Looks with arrived() until it holds, or a stop is requested, or
    // progress(), a measure that grows as the work goes on, has not grown
    // for the whole patience.
    template <typename Arrived, typename Progress>
    WaitEnd Until(Arrived arrived, Progress progress) {
        while (!arrived()) {
            if (StopRequested()) return WaitEnd::StopRequested;
            if (!Patient(progress())) return WaitEnd::OutOfPatience;
            if (pause_.count() != 0) Pause();
        }
        return WaitEnd::Arrived;
    }

    // The most progress seen.
    std::int64_t Best() const { return best_; }

private:
    using Clock = std::chrono::steady_clock;

    bool Patient(std::int64_t progress);
    void Pause() const;

    std::chrono::seconds patience_;
    std::chrono::milliseconds pause_;
    std::int64_t best_ = 0;
    Clock::duration stalled_{0};  // running time since progress last grew
    Clock::time_point lastLook_ = Clock::now();
};
