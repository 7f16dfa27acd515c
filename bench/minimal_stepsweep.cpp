// The floor for stepsweep's run time: the same library calls and the same
// lines as stepsweep, written straight down in main, with nothing of the run
// frame around them (no entry-point table, no stop requests). It loads the
// library through the same platform layer, and so carries the same runtime.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Platform.h"
#include "ReceiverApi.h"

namespace {

constexpr std::uint32_t kFirstFrequency = 88000000;
constexpr std::uint32_t kStep = 20000;
constexpr std::uint32_t kFinalFrequency = 108000000;
constexpr std::uint32_t kLastCurrentFrequency = kFinalFrequency - kStep;

template <typename Fn>
Fn Resolve(LibraryHandle library, const char* name) {
    return reinterpret_cast<Fn>(ResolveEntryPoint(library, name));
}

}  // namespace

int main() {
    PrepareStandardOutput();
    const LibraryHandle library = LoadLibraryByName("vkq250api.dll");
    if (library == nullptr) {
        std::puts("VKQ250API.DLL not found !");
        return 0;
    }
    // The names stepsweep resolves, in its order.
    const auto openRadioDevice = Resolve<OpenRadioDeviceFn>(library, "OpenRadioDevice");
    const auto closeRadioDevice = Resolve<CloseRadioDeviceFn>(library, "CloseRadioDevice");
    const auto getInfo = Resolve<GetInfoFn>(library, "GetInfo");
    const auto setAtten = Resolve<SetAttenFn>(library, "SetAtten");
    const auto setPower = Resolve<SetPowerFn>(library, "SetPower");
    const auto setAGC = Resolve<SetAGCFn>(library, "SetAGC");
    const auto setFreqPipelined = Resolve<SetFreqPipelinedFn>(library, "SetFreqPipelined");
    const auto getSSPipelined = Resolve<GetSSPipelinedFn>(library, "GetSSPipelined");
    const auto codecStart = Resolve<CodecStartFn>(library, "CodecStart");
    const auto codecStop = Resolve<CodecStopFn>(library, "CodecStop");

    const RadioHandle handle = openRadioDevice(0);
    if (handle == 0) {
        std::puts("No VK-Q250 device could be opened !");
        UnloadLibrary(library);
        return 0;
    }
    RadioInfo info{};
    info.Size = kRadioInfoSize;
    getInfo(handle, &info);
    const bool onUsb = std::memcmp(info.IdText, "M7USBv", 6) == 0;
    if (onUsb) std::puts("USB receiver detected");
    std::puts(setPower(handle, 1) != 0 ? "The device is turned ON"
                                       : "The device failed to turn ON");
    std::puts(setAtten(handle, 0) != 0 ? "The attenuator is OFF"
                                       : "The attenuator failed to turn OFF");
    std::puts(setAGC(handle, 3) != 0 ? "The AGC is FAST" : "The AGC failed to switch");
    if (onUsb) codecStart(handle, nullptr, nullptr);

    std::int32_t ss = 0;
    std::uint8_t rawSS = 0;
    std::int32_t rssi = 0;
    std::int32_t agc = 0;
    const auto readAndPrint = [&](std::uint32_t frequency) {
        if (getSSPipelined(handle, &ss, &rawSS, &rssi, &agc) != 0) {
            std::printf("Error while reading SS for %u..\n", static_cast<unsigned>(frequency));
        } else {
            std::printf("%u - SS=%d   RawSS=%u   AGC=%d   RSSI=%d\n",
                        static_cast<unsigned>(frequency), static_cast<int>(ss),
                        static_cast<unsigned>(rawSS), static_cast<int>(agc),
                        static_cast<int>(rssi));
        }
    };
    if (setFreqPipelined(handle, kFirstFrequency, 1, 20) != 0) {
        std::puts("Error while pipelining the first frequency..");
    } else {
        std::puts("First frequency successfully pipelined..");
        for (std::uint32_t current = kFirstFrequency; current <= kLastCurrentFrequency;
             current += kStep) {
            if (setFreqPipelined(handle, current + kStep, 0, 3) != 0) {
                std::printf("Error while pipelining %u..\n",
                            static_cast<unsigned>(current + kStep));
            } else {
                readAndPrint(current);
            }
        }
        if (setFreqPipelined(handle, kFinalFrequency, 0, 3) != 0) {
            std::printf("Error while re-pipelining %u..\n", static_cast<unsigned>(kFinalFrequency));
        } else {
            readAndPrint(kFinalFrequency);
        }
    }

    if (onUsb) codecStop(handle);
    std::puts(closeRadioDevice(handle) != 0 ? "The device is closed properly"
                                            : "The device failed to close");
    UnloadLibrary(library);
    return 0;
}
