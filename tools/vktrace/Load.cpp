#include "Load.h"

#include <cstdio>

#include "Escape.h"

namespace {

bool Said(const std::string& file, const std::optional<std::string>& reason) {
    if (!reason) return true;
    Refuse(standin::Escaped(file) + ": " + *reason);
    return false;
}

// Whether the file holds the run (from 0); said when it does not.
bool Held(const std::string& file, std::size_t run, std::size_t runs) {
    if (run < runs) return true;
    return Said(file, "no run " + std::to_string(run + 1) + ": it holds " + std::to_string(runs) +
                          (runs == 1 ? " run" : " runs"));
}

}  // namespace

LoadedTrace::~LoadedTrace() {
    if (Data.Data != nullptr) std::fclose(Data.Data);
}

void Refuse(const std::string& text) { std::fprintf(stderr, "vktrace: %s\n", text.c_str()); }

std::string LoadedTrace::Named() const {
    const std::string file = standin::Escaped(File);
    if (Runs == 1) return file;
    return file + ", run " + std::to_string(Run + 1) + " of " + std::to_string(Runs);
}

bool LoadTrace(const std::string& file, std::size_t run, LoadedTrace& loaded) {
    loaded.File = file;
    loaded.Run = run;
    if (!Said(file, sim::ReadTraceRun(file, run, loaded.Traced, loaded.Data, loaded.Runs))) return false;
    return Held(file, run, loaded.Runs);
}

bool StreamedTrace::Check(sim::TraceSink* sink) { return Said(File, stream_.Check(sink)); }

bool StreamedTrace::Deliver(sim::TraceSink& sink) {
    return Said(File, only_ ? stream_.Deliver(*only_, sink) : stream_.Deliver(sink));
}

bool StreamedTrace::Only(std::size_t run) {
    if (!Held(File, run, stream_.Runs().size())) return false;
    only_ = run;
    return true;
}
