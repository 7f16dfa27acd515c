// What the tests' own programs share: vkq210api.dll loaded with all of its
// entry points resolved, as the tracer stands in for them all, and a
// callback's reading of the codec stream.
#pragma once

#include "OutputLines.h"
#include "RunFrame.h"

// The library and every entry point; false, with a line said and the library
// let go of, when the library is not found or lacks one.
inline bool LoadEveryEntryPoint(RadioApi& api) {
    api.Library = LoadLibraryByName("vkq210api.dll");
    if (api.Library == nullptr) {
        WriteLine("VKQ210API.DLL not found !");
        return false;
    }
    bool allPresent = true;
#define EVERY_ENTRY_POINT_RESOLVE(name)                                           \
    api.name = reinterpret_cast<name##Fn>(ResolveEntryPoint(api.Library, #name)); \
    allPresent = allPresent && api.name != nullptr;
    RADIO_ENTRY_POINTS(EVERY_ENTRY_POINT_RESOLVE)
#undef EVERY_ENTRY_POINT_RESOLVE
    if (allPresent) return true;
    WriteLine("An entry point is missing");
    UnloadLibrary(api.Library);
    return false;
}

// Reads what the stream has ready, until a read hands out nothing.
inline void ReadWhatIsReady(const RadioApi& api, RadioHandle handle) {
    unsigned char buffer[4096];
    while (api.CodecRead(handle, buffer, sizeof buffer) != 0) {
    }
}
