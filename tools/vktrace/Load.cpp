#include "Load.h"

#include <cstdio>

#include "Escape.h"

LoadedTrace::~LoadedTrace() {
    if (Data.Data != nullptr) std::fclose(Data.Data);
}

void Refuse(const std::string& text) { std::fprintf(stderr, "vktrace: %s\n", text.c_str()); }

bool LoadTrace(const std::string& file, LoadedTrace& loaded) {
    loaded.File = file;
    auto reason = sim::ReadTraceFile(file, loaded.Traced);
    if (!reason) reason = sim::OpenTraceData(file, loaded.Traced, loaded.Data);
    if (!reason) return true;
    Refuse(standin::Escaped(file) + ": " + *reason);
    return false;
}
