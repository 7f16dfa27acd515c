// The floor for stepsweep's run time: the same library calls and the same
// lines as stepsweep, written straight down in main, with nothing of the run
// frame around them (no entry-point table, no stop requests). It loads the
// library through the same platform layer, and so carries the same runtime;
// its lines it writes whole by its own hand (Minimal.h).
#include <cstdint>

#include "Minimal.h"

namespace {

constexpr std::uint32_t kFirstFrequency = 88000000;
constexpr std::uint32_t kStep = 20000;
constexpr std::uint32_t kFinalFrequency = 108000000;
constexpr std::uint32_t kLastCurrentFrequency = kFinalFrequency - kStep;

}  // namespace

int main() {
    const MinimalReceiver receiver = OpenReceiver("vkq250api.dll", "VKQ250API.DLL not found !", "VK-Q250");
    if (receiver.Library == nullptr) return 0;
    const auto setFreqPipelined = Resolve<SetFreqPipelinedFn>(receiver.Library, "SetFreqPipelined");
    const auto getSSPipelined = Resolve<GetSSPipelinedFn>(receiver.Library, "GetSSPipelined");
    const RadioHandle handle = receiver.Handle;

    std::int32_t ss = 0;
    std::uint8_t rawSS = 0;
    std::int32_t rssi = 0;
    std::int32_t agc = 0;
    const auto readAndPrint = [&](std::uint32_t frequency) {
        if (getSSPipelined(handle, &ss, &rawSS, &rssi, &agc) != 0) {
            Line("Error while reading SS for %u..", static_cast<unsigned>(frequency));
        } else {
            Line("%u - SS=%d   RawSS=%u   AGC=%d   RSSI=%d", static_cast<unsigned>(frequency),
                 static_cast<int>(ss), static_cast<unsigned>(rawSS), static_cast<int>(agc),
                 static_cast<int>(rssi));
        }
    };
    if (setFreqPipelined(handle, kFirstFrequency, 1, 20) != 0) {
        Line("Error while pipelining the first frequency..");
    } else {
        Line("First frequency successfully pipelined..");
        for (std::uint32_t current = kFirstFrequency; current <= kLastCurrentFrequency;
             current += kStep) {
            if (setFreqPipelined(handle, current + kStep, 0, 3) != 0) {
                Line("Error while pipelining %u..", static_cast<unsigned>(current + kStep));
            } else {
                readAndPrint(current);
            }
        }
        if (setFreqPipelined(handle, kFinalFrequency, 0, 3) != 0) {
            Line("Error while re-pipelining %u..", static_cast<unsigned>(kFinalFrequency));
        } else {
            readAndPrint(kFinalFrequency);
        }
    }

    CloseReceiver(receiver);
    return 0;
}
