#include "MakerLibrary.h"

#include <span>
#include <string>

#include "ApiExport.h"
#include "Platform.h"
#include "TraceLine.h"
#include "TracerPlatform.h"

// The tracer's own entry point, to tell it from the maker's.
RADIO_EXPORT RadioHandle RADIO_CALL OpenRadioDevice(std::uint32_t selector);

namespace trace {
namespace {

// All of them: the tracer stands in for the whole library.
constexpr const char* kEntryPoints[] = {
    "OpenRadioDevice", "CloseRadioDevice", "GetInfo", "SetPower", "SetAtten", "SetAGC",
    "BlockScan", "StopBlockScan", "SetFreqPipelined", "GetSSPipelined",
    "CodecStart", "CodecStop", "CodecRead",
};

RadioApi NoLibrary(const std::string& reason) {
    Complain(reason);
    WriteEvent("NotLoaded", reason);
    return {};
}

RadioApi Load() {
    const std::optional<std::string> setting = EnvironmentText("VKTRACE_LIBRARY");
    if (!setting || setting->empty()) {
        return NoLibrary("VKTRACE_LIBRARY is not set; it names the maker's library by its full path");
    }
    const std::string& path = *setting;
    const std::string shown = "VKTRACE_LIBRARY=" + path;
    // A bare name would be searched for, and could find this tracer again.
    if (!IsFullPath(path.c_str())) {
        return NoLibrary(shown + " is not a full path; the maker's library is loaded by its "
                                 "full path only");
    }
    // A file cut short would be mapped all the same, and crash the process
    // at its first touch.
    if (const auto unfit = WhyNotWhole(path)) {
        return NoLibrary("the maker's library " + path + " could not be loaded: " + *unfit);
    }
    RadioApi api;
    api.Library = LoadLibraryFromPath(path.c_str());
    if (api.Library == nullptr) {
        return NoLibrary("the maker's library " + path + " could not be loaded: " + LastLoadError());
    }
    if (ResolveEntryPoint(api.Library, "OpenRadioDevice") ==
        reinterpret_cast<EntryPointAddress>(&::OpenRadioDevice)) {
        // Forwarding to itself would never end.
        UnloadLibrary(api.Library);
        return NoLibrary(shown + " names the tracer itself, not the maker's library");
    }
    WriteEvent("Loaded", path);
    for (const char* name : kEntryPoints) {
        const std::span<const char* const> one(&name, 1);
        ResolveEntryPoints(api, one);
        if (!AllPresent(api, one)) WriteEvent("NotExported", name);
    }
    return api;
}

// The maker's library stays loaded until the process ends: on Windows a
// library may not unload another while it is itself being unloaded.
struct MakerLibrary {
    RadioApi Api = Load();
    MakerLibrary() = default;
    MakerLibrary(const MakerLibrary&) = delete;
    MakerLibrary& operator=(const MakerLibrary&) = delete;
    ~MakerLibrary() { WriteEvent("Unloaded", ""); }
};

}  // namespace

const RadioApi& Maker() {
    static const MakerLibrary maker;
    return maker.Api;
}

}  // namespace trace
