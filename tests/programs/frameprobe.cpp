// A program of the tests' own: the run frame under UsbOnly around a work
// phase that only says it ran, so that the frame's policy can be seen alone.
#include <cstdio>

#include "RunFrame.h"

namespace {

using enum EntryPoint;
constexpr EntryPoint kEntryPoints[] = {
    OpenRadioDevice, CloseRadioDevice, GetInfo,   SetAtten,  SetPower,
    SetAGC,          CodecStart,       CodecStop, CodecRead,
};
constexpr EntryPoint kRequiredEntryPoints[] = {GetInfo, CodecStart, CodecStop, CodecRead};

constexpr ProgramProfile kProfile{"vkq210api.dll", "VK-Q210", kEntryPoints, kRequiredEntryPoints,
                                  UsbPolicy::UsbOnly};

struct ProbePhase {
    void operator()(const RadioApi&, RadioHandle handle) {
        WriteFormattedLine("Work phase ran with handle %lu\n", static_cast<unsigned long>(handle));
    }
};

}  // namespace

int main() {
    ProbePhase probe;
    return RunFrame(kProfile, probe);
}
