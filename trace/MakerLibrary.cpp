#include "MakerLibrary.h"

#include <cstdlib>
#include <string>

#include "ApiExport.h"
#include "Library.h"
#include "TraceLine.h"
#include "TracePlatform.h"

namespace trace {
namespace {

MakerApi NoLibrary(const std::string& reason) {
    Complain(reason);
    WriteEvent("NotLoaded", reason);
    return {};
}

MakerApi Load() {
    const char* path = std::getenv("VKTRACE_LIBRARY");
    if (path == nullptr || *path == '\0') {
        return NoLibrary("VKTRACE_LIBRARY is not set; it names the maker's library by its full path");
    }
    const std::string setting = std::string("VKTRACE_LIBRARY=") + path;
    // A bare name would be searched for, and could find this tracer again.
    if (!IsFullPath(path)) {
        return NoLibrary(setting + " is not a full path; the maker's library is loaded by its "
                                   "full path only");
    }
    const LibraryHandle library = LoadLibraryFromPath(path);
    if (library == nullptr) {
        return NoLibrary(std::string("the maker's library ") + path +
                         " could not be loaded: " + LastLoadError());
    }
    if (ResolveEntryPoint(library, "OpenRadioDevice") ==
        reinterpret_cast<EntryPointAddress>(&::OpenRadioDevice)) {
        // Forwarding to itself would never end.
        UnloadLibrary(library);
        return NoLibrary(setting + " names the tracer itself, not the maker's library");
    }
    WriteEvent("Loaded", path);
    // All of them: the tracer stands in for the whole library.
    MakerApi api;
#define TRACE_RESOLVE(name)                                                      \
    api.name = reinterpret_cast<name##Fn>(ResolveEntryPoint(library, #name)); \
    if (api.name == nullptr) WriteEvent("NotExported", #name);
    RADIO_ENTRY_POINTS(TRACE_RESOLVE)
#undef TRACE_RESOLVE
    return api;
}

// The maker's library stays loaded until the process ends: on Windows a
// library may not unload another while it is itself being unloaded.
struct MakerLibrary {
    MakerApi Api = Load();
    MakerLibrary() = default;
    MakerLibrary(const MakerLibrary&) = delete;
    MakerLibrary& operator=(const MakerLibrary&) = delete;
    ~MakerLibrary() { WriteEvent("Unloaded", ""); }
};

}  // namespace

const MakerApi& Maker() {
    static const MakerLibrary maker;
    return maker.Api;
}

}  // namespace trace
