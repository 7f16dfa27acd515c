#include "MakerLibrary.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "ApiExport.h"
#include "FileUse.h"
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
    const std::optional<std::string> setting = EnvironmentText("VKTRACE_LIBRARY");
    if (!setting || setting->empty()) {
        return NoLibrary("VKTRACE_LIBRARY is not set; it names the maker's library by its full path");
    }
    const std::string& path = *setting;
    const std::string shown = "VKTRACE_LIBRARY=" + standin::Escaped(path);
    const std::string unloadable = "the maker's library " + standin::Escaped(path) + " could not be loaded: ";
    // A bare name would be searched for, and could find this tracer again.
    if (!IsFullPath(path.c_str())) {
        return NoLibrary(shown + " is not a full path; the maker's library is loaded by its "
                                 "full path only");
    }
    // @Loaded names the path as it is, on one line of the trace.
    if (std::any_of(path.begin(), path.end(), standin::IsControl)) {
        return NoLibrary(shown + " holds a control character; the maker's library is loaded by a path of "
                                 "printable characters only");
    }
    // A FIFO would hold the loader's open for ever; a file cut short would
    // be mapped all the same, and crash the process at its first touch. One
    // that can't be opened at all is left to the loader to say why.
    const OpenedFile checked = standin::OpenForUse(path, standin::FileUse::Check);
    if (checked.Result == FileOpening::NotUsable) return NoLibrary(unloadable + "it is not a regular file");
    if (checked.File != nullptr) {
        const auto unfit = WhyNotWhole(checked.File);
        std::fclose(checked.File);
        if (unfit) return NoLibrary(unloadable + *unfit);
    }
    const LibraryHandle library = LoadLibraryFromPath(path.c_str());
    if (library == nullptr) return NoLibrary(unloadable + standin::Escaped(LastLoadError()));
    if (ResolveEntryPoint(library, "OpenRadioDevice") ==
        reinterpret_cast<EntryPointAddress>(&::OpenRadioDevice)) {
        // Forwarding to itself would never end.
        UnloadLibrary(library);
        return NoLibrary(shown + " names the tracer itself, not the maker's library");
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
