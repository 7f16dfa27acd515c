// The tests' write source: VKTRACE_WRITE_FAULT="<n> fail" makes the n-th
// write of the process's tracer (counted from 1 over the trace and its data
// file) fail, "<n> short" makes it take half its bytes and the write after
// it fail, as a disk does that fills within a write. Every other write is the
// system's.
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>

#include "FileUse.h"
#include "TracePlatform.h"
#include "WriteSource.h"

namespace trace {
namespace {

struct Fault {
    unsigned long long At = 0;  // 0: none
    bool Short = false;
};

Fault TheFault() {
    static const Fault fault = [] {
        const std::optional<std::string> setting = EnvironmentText("VKTRACE_WRITE_FAULT");
        if (!setting) return Fault{};
        const auto space = setting->find(' ');
        const std::string how = space == std::string::npos ? "" : setting->substr(space + 1);
        if (how != "fail" && how != "short") return Fault{};
        return Fault{std::strtoull(setting->c_str(), nullptr, 10), how == "short"};
    }();
    return fault;
}

std::atomic<unsigned long long> writes{0};

}  // namespace

long TraceWrite(int descriptor, const void* bytes, std::size_t size) {
    const Fault fault = TheFault();
    const unsigned long long write = ++writes;
    if (fault.At != 0 && write == fault.At && fault.Short && size > 1) {
        return standin::SystemWrite(descriptor, bytes, size / 2);
    }
    if (fault.At != 0 && (write == fault.At || (fault.Short && write == fault.At + 1))) return -1;
    return standin::SystemWrite(descriptor, bytes, size);
}

}  // namespace trace
