// The limit of the trace tools' rows: the replay's load of a trace, the
// reader and the data file beside it, and nothing more.
#include <cstdio>

#include "TraceFile.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    sim::Trace trace;
    auto reason = sim::ReadTraceFile(argv[1], trace);
    sim::TraceData data;
    if (!reason) reason = sim::OpenTraceData(argv[1], trace, data);
    if (data.Data != nullptr) std::fclose(data.Data);
    if (reason) std::fprintf(stderr, "%s\n", reason->c_str());
    return reason ? 2 : 0;
}
