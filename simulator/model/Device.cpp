#include "Device.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "BlockScanner.h"
#include "CodecStream.h"
#include "InfoRecord.h"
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

void FillInfo(RadioInfo& info) { FillInfo(info, Settings(), ModelName()); }

}  // namespace sim
