#include "Load.h"

#include <cstdio>

#include "Escape.h"

namespace {

bool Said(const std::string& file, const std::optional<std::string>& reason) {
    if (!reason) return true;
    Refuse(standin::Escaped(file) + ": " + *reason);
    return false;
}

}  // namespace

LoadedTrace::~LoadedTrace() {
    if (Data.Data != nullptr) std::fclose(Data.Data);
}

void Refuse(const std::string& text) { std::fprintf(stderr, "vktrace: %s\n", text.c_str()); }

bool LoadTrace(const std::string& file, LoadedTrace& loaded) {
    loaded.File = file;
    auto reason = sim::ReadTraceFile(file, loaded.Traced);
    if (!reason) reason = sim::OpenTraceData(file, loaded.Traced, loaded.Data);
    return Said(file, reason);
}

bool StreamedTrace::Check(sim::TraceSink* sink) { return Said(File, stream_.Check(sink)); }

bool StreamedTrace::Deliver(sim::TraceSink& sink) { return Said(File, stream_.Deliver(sink)); }
