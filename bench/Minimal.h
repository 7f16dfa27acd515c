// What the bench's minimal programs share: the frame's part of a run written
// straight down (load, open, set up; close, unload), and their way of writing
// a line: whole, in one write, as soon as it is written, by their own hand and
// alike on every platform (a buffer with room for any line, each line
// formatted whole into it and sent on at once).
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "Library.h"
#include "ReceiverApi.h"

inline void BufferStandardOutput() { std::setvbuf(stdout, nullptr, _IOFBF, 4096); }

// printf's format without the line end, which this adds.
inline void Line(const char* format, ...) {
    char line[256];
    std::va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    std::size_t size = std::min(static_cast<std::size_t>(length), sizeof line - 1);
    line[size++] = '\n';
    std::fwrite(line, 1, size, stdout);
    std::fflush(stdout);
}

template <typename Fn>
Fn Resolve(LibraryHandle library, const char* name) {
    return reinterpret_cast<Fn>(ResolveEntryPoint(library, name));
}

// How a program treats a receiver on USB: the sweeps say so and bracket
// their work with an idle codec stream; ifrecord records from it, and
// refuses any other receiver.
enum class MinimalUsb { Sweep, Recording };

// A receiver opened and set up as the programs do; no library when the run
// ends before (its line written), no handle when it was refused.
struct MinimalReceiver {
    LibraryHandle Library = nullptr;
    RadioHandle Handle = 0;
    bool OnUsb = false;
    bool Bracketed = false;  // an idle codec stream around the work
    CloseRadioDeviceFn CloseRadioDevice = nullptr;
    CodecStopFn CodecStop = nullptr;
};

inline MinimalReceiver OpenReceiver(const char* libraryFile, const char* notFound, const char* model,
                                    MinimalUsb usb = MinimalUsb::Sweep) {
    BufferStandardOutput();
    MinimalReceiver receiver;
    receiver.Library = LoadLibraryByName(libraryFile);
    if (receiver.Library == nullptr) {
        Line("%s", notFound);
        return receiver;
    }
    const auto openRadioDevice = Resolve<OpenRadioDeviceFn>(receiver.Library, "OpenRadioDevice");
    receiver.CloseRadioDevice = Resolve<CloseRadioDeviceFn>(receiver.Library, "CloseRadioDevice");
    const auto getInfo = Resolve<GetInfoFn>(receiver.Library, "GetInfo");
    const auto setAtten = Resolve<SetAttenFn>(receiver.Library, "SetAtten");
    const auto setPower = Resolve<SetPowerFn>(receiver.Library, "SetPower");
    const auto setAGC = Resolve<SetAGCFn>(receiver.Library, "SetAGC");
    const auto codecStart = Resolve<CodecStartFn>(receiver.Library, "CodecStart");
    receiver.CodecStop = Resolve<CodecStopFn>(receiver.Library, "CodecStop");

    receiver.Handle = openRadioDevice(0);
    if (receiver.Handle == 0) {
        Line("No %s device could be opened !", model);
        UnloadLibrary(receiver.Library);
        receiver.Library = nullptr;
        return receiver;
    }
    RadioInfo info{};
    info.Size = kRadioInfoSize;
    getInfo(receiver.Handle, &info);
    receiver.OnUsb = std::memcmp(info.IdText, "M7USBv", 6) == 0;
    receiver.Bracketed = usb == MinimalUsb::Sweep && receiver.OnUsb;
    if (receiver.Bracketed) Line("USB receiver detected");
    if (usb == MinimalUsb::Recording && !receiver.OnUsb) {
        Line("Detected receiver is not connected through USB and codec functions are not available");
        return receiver;
    }
    Line(setPower(receiver.Handle, 1) != 0 ? "The device is turned ON" : "The device failed to turn ON");
    Line(setAtten(receiver.Handle, 0) != 0 ? "The attenuator is OFF" : "The attenuator failed to turn OFF");
    Line(setAGC(receiver.Handle, 3) != 0 ? "The AGC is FAST" : "The AGC failed to switch");
    if (receiver.Bracketed) codecStart(receiver.Handle, nullptr, nullptr);
    return receiver;
}

inline void CloseReceiver(const MinimalReceiver& receiver) {
    if (receiver.Bracketed) receiver.CodecStop(receiver.Handle);
    Line(receiver.CloseRadioDevice(receiver.Handle) != 0 ? "The device is closed properly"
                                                          : "The device failed to close");
    UnloadLibrary(receiver.Library);
}
