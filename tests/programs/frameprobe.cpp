// A program of the tests' own: the run frame under ifrecord's profile
// (UsbOnly) around a work phase that only says it ran, so that the frame's
// policy can be seen alone.
#include <cstdio>

#include "IfRecordProfile.h"
#include "OutputLines.h"
#include "RunFrame.h"

namespace {

struct ProbePhase {
    void operator()(const RadioApi&, RadioHandle handle) {
        WriteFormattedLine("Work phase ran with handle %lu\n", static_cast<unsigned long>(handle));
    }
};

}  // namespace

int main() {
    ProbePhase probe;
    return RunFrame(ifrecord::kProfile, probe);
}
