// The replay's load of a trace, alone: the trace and its data file read as
// the simulated library reads them before it answers, and nothing more. The
// limit of vktrace's reading of the same trace.
#include <cstdio>

#include "TraceFile.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    sim::Trace trace;
    sim::TraceData data;
    auto reason = sim::ReadTraceFile(argv[1], trace);
    if (!reason) reason = sim::OpenTraceData(argv[1], trace, data);
    if (data.Data != nullptr) std::fclose(data.Data);
    if (reason) std::fprintf(stderr, "%s\n", reason->c_str());
    std::printf("%zu calls\n", trace.Calls.size());
    return reason ? 1 : 0;
}
