// ifrecord's frame: the entry points it resolves and needs, its library and
// model, a receiver on USB only. The tests' frameprobe runs the frame with
// the same profile around a work phase of its own.
#pragma once

#include "RunFrame.h"

namespace ifrecord {

using enum EntryPoint;
constexpr EntryPoint kEntryPoints[] = {
    OpenRadioDevice, CloseRadioDevice, GetInfo,   SetAtten,  SetPower,
    SetAGC,          CodecStart,       CodecStop, CodecRead,
};
constexpr EntryPoint kRequiredEntryPoints[] = {GetInfo, CodecStart, CodecStop, CodecRead};

constexpr ProgramProfile kProfile{"vkq210api.dll", "VK-Q210", kEntryPoints, kRequiredEntryPoints,
                                  UsbPolicy::UsbOnly};

}  // namespace ifrecord
