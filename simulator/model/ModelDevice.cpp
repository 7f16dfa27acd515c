// The entry points that open, identify, configure and close the receiver.
#include <chrono>
#include <thread>

#include "Backends.h"
#include "Device.h"
#include "Journal.h"
#include "Settings.h"
#include "SettingsCheck.h"

using sim::Argument;

namespace sim::model {

namespace {

// The result of a switch: forced by VKSIM_RESULT_<name>, else success on the
// open receiver.
std::uint32_t SwitchResult(const char* entryPoint, RadioHandle handle) {
    if (auto forced = sim::ForcedResult(entryPoint)) return *forced;
    return sim::IsOpenHandle(handle) ? 1 : 0;
}

std::uint32_t Switch(const char* entryPoint, RadioHandle handle, std::uint32_t value) {
    const std::uint32_t result = SwitchResult(entryPoint, handle);
    sim::JournalCall(entryPoint, {Argument(handle), Argument(value)},
                     Argument(result));
    return result;
}

}  // namespace

RadioHandle RADIO_CALL OpenRadioDevice(std::uint32_t selector) {
    RadioHandle handle = 0;
    // VKSIM_RESULT_OpenRadioDevice can only be 0: no receiver opens.
    if (sim::SettingsAccepted() && !sim::ForcedResult("OpenRadioDevice")) {
        // A receiver that is slow to answer, for a stop requested during the
        // set-up to be tested.
        std::this_thread::sleep_for(std::chrono::milliseconds(sim::NumberSetting("OPEN_MS", 0)));
        handle = sim::OpenDevice();
    }
    sim::JournalCall("OpenRadioDevice", {Argument(selector)},
                     Argument(handle));
    return handle;
}

std::uint32_t RADIO_CALL CloseRadioDevice(RadioHandle handle) {
    // A receiver that is slow to let go, for a program's patience to be tested.
    std::this_thread::sleep_for(std::chrono::milliseconds(sim::NumberSetting("CLOSE_MS", 0)));
    const bool open = sim::IsOpenHandle(handle);
    if (open) sim::CloseDevice();
    std::uint32_t result = open ? 1 : 0;
    if (auto forced = sim::ForcedResult("CloseRadioDevice")) result = *forced;
    sim::JournalCall("CloseRadioDevice", {Argument(handle)},
                     Argument(result));
    return result;
}

std::uint32_t RADIO_CALL GetInfo(RadioHandle handle, RadioInfo* info) {
    // Journaled as the program passed it, which FillInfo may overwrite.
    const std::uint32_t size = info != nullptr ? info->Size : 0u;
    const bool valid = sim::IsOpenHandle(handle) && info != nullptr && size == kRadioInfoSize;
    const std::uint32_t result = sim::ForcedResult("GetInfo").value_or(valid ? 1 : 0);
    if (valid && result != 0) sim::FillInfo(*info);
    sim::JournalCall("GetInfo", {Argument(handle), sim::Argument(info), Argument(size)},
                     Argument(result));
    return result;
}

std::uint32_t RADIO_CALL SetPower(RadioHandle handle, std::uint32_t state) {
    return Switch("SetPower", handle, state);
}

std::uint32_t RADIO_CALL SetAtten(RadioHandle handle, std::uint32_t state) {
    return Switch("SetAtten", handle, state);
}

std::uint32_t RADIO_CALL SetAGC(RadioHandle handle, std::uint32_t mode) {
    return Switch("SetAGC", handle, mode);
}

}  // namespace sim::model
