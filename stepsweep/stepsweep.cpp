// stepsweep: the pipelined-tuning technique. The library tunes in a pipeline:
// the program hands it the next frequency before it collects the reading of
// the current one, so the tuner settles on one frequency while the other is
// read. At the end the last frequency is handed over a second time, so that
// its reading comes out as well.
#include <cstdint>
#include <cstdio>

#include "OutputLines.h"
#include "RunFrame.h"

namespace {

using enum EntryPoint;
constexpr EntryPoint kEntryPoints[] = {
    OpenRadioDevice, CloseRadioDevice, GetInfo,        SetAtten,   SetPower,
    SetAGC,          SetFreqPipelined, GetSSPipelined, CodecStart, CodecStop,
};
constexpr EntryPoint kRequiredEntryPoints[] = {GetInfo, SetFreqPipelined, GetSSPipelined};

constexpr ProgramProfile kProfile{"vkq250api.dll", "VK-Q250", kEntryPoints, kRequiredEntryPoints,
                                  UsbPolicy::BracketWithCodec};

constexpr std::uint32_t kFirstFrequency = 88000000;
constexpr std::uint32_t kStep = 20000;
constexpr std::uint32_t kFinalFrequency = 108000000;
// The last frequency whose reading the loop collects; the final step reads the final one.
constexpr std::uint32_t kLastCurrentFrequency = kFinalFrequency - kStep;

// What GetSSPipelined fills, in the order it fills it.
struct SignalReading {
    std::int32_t SS;
    std::uint8_t RawSS;
    std::int32_t RSSI;
    std::int32_t AGC;
};

// Collects the reading that the pipeline delivers now and prints it under the
// frequency it belongs to, or the failure in its place.
void ReadAndPrint(const RadioApi& api, RadioHandle handle, SignalReading& reading,
                  std::uint32_t frequency) {
    if (api.GetSSPipelined(handle, &reading.SS, &reading.RawSS, &reading.RSSI, &reading.AGC) != 0) {
        WriteFormattedLine("Error while reading SS for %u..\n", static_cast<unsigned>(frequency));
        return;
    }
    WriteFormattedLine("%u - SS=%d   RawSS=%u   AGC=%d   RSSI=%d\n", static_cast<unsigned>(frequency),
                       static_cast<int>(reading.SS), static_cast<unsigned>(reading.RawSS),
                       static_cast<int>(reading.AGC), static_cast<int>(reading.RSSI));
}

// A stop request ends the scan between two steps; the frame's teardown follows.
bool StoppedBefore(std::uint32_t frequency) {
    if (!StopRequested()) return false;
    WriteFormattedLine("Stop requested; the pipelined scan ends before %u Hz\n",
                       static_cast<unsigned>(frequency));
    return true;
}

// The library writes the reading only during the call, so it may live here.
struct PipelinedScanPhase {
    void operator()(const RadioApi& api, RadioHandle handle) const {
        SignalReading reading{};

        if (api.SetFreqPipelined(handle, kFirstFrequency, 1, 20) != 0) {
            WriteLine("Error while pipelining the first frequency..");
            return;
        }
        WriteLine("First frequency successfully pipelined..");

        std::uint32_t current = kFirstFrequency;
        while (current <= kLastCurrentFrequency) {
            if (StoppedBefore(current)) return;
            const std::uint32_t next = current + kStep;
            // A frequency that failed to pipeline has no reading of its own:
            // the next one collected is labelled with it all the same.
            if (api.SetFreqPipelined(handle, next, 0, 3) != 0) {
                WriteFormattedLine("Error while pipelining %u..\n", static_cast<unsigned>(next));
            } else {
                ReadAndPrint(api, handle, reading, current);
            }
            current = next;
        }

        // The last iteration gave the final frequency already; giving it again
        // pushes its reading out of the pipeline.
        if (StoppedBefore(kFinalFrequency)) return;
        if (api.SetFreqPipelined(handle, kFinalFrequency, 0, 3) != 0) {
            WriteFormattedLine("Error while re-pipelining %u..\n", static_cast<unsigned>(kFinalFrequency));
            return;
        }
        ReadAndPrint(api, handle, reading, kFinalFrequency);
    }
};

}  // namespace

// Arguments are ignored: every run is the same.
int main() {
    PipelinedScanPhase pipelinedScan;
    return RunFrame(kProfile, pipelinedScan);
}
