#include "Device.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "BlockScanner.h"
#include "CodecStream.h"
#include "Model.h"
#include "Pipeline.h"
#include "Settings.h"

namespace sim {
namespace {

std::atomic<bool> deviceOpen{false};

}  // namespace

RadioHandle OpenDevice() {
    bool expected = false;
    if (!deviceOpen.compare_exchange_strong(expected, true)) return 0;
    ResetPipeline();
    return kDeviceHandle;
}

void CloseDevice() {
    StopBlockScanner();
    StopCodecStream();
    ResetPipeline();
    deviceOpen = false;
}

bool IsOpenHandle(RadioHandle handle) { return handle == kDeviceHandle && deviceOpen; }

void FillInfo(RadioInfo& info) {
    // VKSIM_INFO=empty: a library that fills in nothing at all.
    if (Setting("INFO").value_or("") == "empty") return;
    const std::string idText =
        Setting("IDTEXT").value_or(std::string("M7USBv1.4 ") + ModelName() + " sim");
    std::memset(info.Reserved, 0, sizeof info.Reserved);
    info.Reserved[0] = 1;  // record version
    std::memset(info.IdText, 0, sizeof info.IdText);
    std::memcpy(info.IdText, idText.data(), std::min(idText.size(), sizeof info.IdText));
    // A library that writes its own record's size over the one it was given.
    info.Size = static_cast<std::uint32_t>(NumberSetting("INFO_SIZE", info.Size));
}

}  // namespace sim
