#include "RunFrame.h"

#include <cctype>
#include <cstring>
#include <string>
#include <type_traits>

#include "OutputLines.h"

namespace {

// One row per slot of the RadioApi, in the order of EntryPoint: its exported
// name and how to fill and test it.
struct Slot {
    const char* Name;
    void (*Store)(RadioApi& api, EntryPointAddress address);
    bool (*IsFilled)(const RadioApi& api);
};

template <auto Member>
constexpr Slot SlotOf(const char* name) {
    return {name,
            [](RadioApi& api, EntryPointAddress address) {
                using Fn = std::remove_reference_t<decltype(api.*Member)>;
                api.*Member = reinterpret_cast<Fn>(address);
            },
            [](const RadioApi& api) { return api.*Member != nullptr; }};
}

#define RADIO_SLOT_ROW(name) SlotOf<&RadioApi::name>(#name),
constexpr Slot kSlots[] = {RADIO_ENTRY_POINTS(RADIO_SLOT_ROW)};
#undef RADIO_SLOT_ROW

const Slot& SlotOf(EntryPoint entryPoint) { return kSlots[static_cast<std::size_t>(entryPoint)]; }

void ReportLibraryNotFound(const char* libraryFile) {
    std::string name = libraryFile;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    WriteFormattedLine("%s not found !\n", name.c_str());
}

bool IsConnectedThroughUsb(const RadioInfo& info) {
    return std::memcmp(info.IdText, "M7USBv", 6) == 0;
}

// A set-up call whose entry point did not resolve counts as a failed step.
template <typename Fn>
void SetUp(Fn entryPoint, RadioHandle handle, std::uint32_t value, const char* done,
           const char* failed) {
    const bool ok = entryPoint != nullptr && entryPoint(handle, value) != 0;
    WriteLine(ok ? done : failed);
}

void ResolveEntryPoints(RadioApi& api, std::span<const EntryPoint> entryPoints) {
    for (const EntryPoint entryPoint : entryPoints) {
        const Slot& slot = SlotOf(entryPoint);
        slot.Store(api, ResolveEntryPoint(api.Library, slot.Name));
    }
}

bool AllPresent(const RadioApi& api, std::span<const EntryPoint> entryPoints) {
    for (const EntryPoint entryPoint : entryPoints) {
        if (!SlotOf(entryPoint).IsFilled(api)) return false;
    }
    return true;
}

}  // namespace

int RunFrame(const ProgramProfile& profile, WorkPhase workPhase) {
    // Before anything opens a file, so that none takes a standard stream's place.
    OpenStandardStreams();
    PrepareStandardOutput();
    WatchForStopRequests();

    RadioApi api;
    api.Library = LoadLibraryByName(profile.LibraryFile);
    if (api.Library == nullptr) {
        ReportLibraryNotFound(profile.LibraryFile);
        return 0;
    }

    ResolveEntryPoints(api, profile.EntryPoints);
    if (!AllPresent(api, profile.RequiredEntryPoints)) {
        WriteFormattedLine("Not all needed API function not found. Please update the %s software!\n",
                           profile.ModelName);
        UnloadLibrary(api.Library);
        return 0;
    }

    const RadioHandle handle = api.OpenRadioDevice != nullptr ? api.OpenRadioDevice(0) : 0;
    if (handle == 0) {
        WriteFormattedLine("No %s device could be opened !\n", profile.ModelName);
        UnloadLibrary(api.Library);
        return 0;
    }

    // Zeroed, so that a library that fills nothing reads as not on USB.
    RadioInfo info{};
    info.Size = kRadioInfoSize;
    api.GetInfo(handle, &info);
    const bool onUsb = IsConnectedThroughUsb(info);

    const bool bracketWithCodec = profile.Policy == UsbPolicy::BracketWithCodec && onUsb;
    const bool refused = profile.Policy == UsbPolicy::UsbOnly && !onUsb;
    if (bracketWithCodec) WriteLine("USB receiver detected");
    if (refused) {
        WriteLine("Detected receiver is not connected through USB and codec functions are not available");
    } else {
        SetUp(api.SetPower, handle, 1, "The device is turned ON", "The device failed to turn ON");
        SetUp(api.SetAtten, handle, 0, "The attenuator is OFF", "The attenuator failed to turn OFF");
        SetUp(api.SetAGC, handle, 3, "The AGC is FAST", "The AGC failed to switch");

        if (bracketWithCodec && api.CodecStart != nullptr) api.CodecStart(handle, nullptr, nullptr);
        // A stop requested while the receiver was opened or set up (a slow
        // receiver) ends the run before the work touches a file or starts
        // anything.
        if (StopRequested()) {
            WriteLine("Stop requested; the run ends before its work begins");
        } else {
            workPhase(api, handle);
        }
        if (bracketWithCodec && api.CodecStop != nullptr) api.CodecStop(handle);
    }

    const bool closed = api.CloseRadioDevice != nullptr && api.CloseRadioDevice(handle) != 0;
    WriteLine(closed ? "The device is closed properly" : "The device failed to close");

    UnloadLibrary(api.Library);
    return 0;
}
