// The receiver API library as the programs use it: the one header shared by
// the programs and the simulated library. Porting to another receiver should
// need nothing beyond this file.
#pragma once

#include <cstddef>
#include <cstdint>

// Every entry point and the codec callback: the called function removes its
// arguments on 32-bit Windows, the platform default everywhere else.
#if defined(_WIN32) && !defined(_WIN64)
#define RADIO_CALL __stdcall
#else
#define RADIO_CALL
#endif

// Names an open receiver; 0 means that none could be opened.
using RadioHandle = std::uint32_t;

// Filled by GetInfo; the caller sets Size to 42 first. Packed: 42 bytes, not 44.
#pragma pack(push, 1)
struct RadioInfo {
    std::uint32_t Size;
    std::uint8_t Reserved[9];  // the library's; read by nobody here
    char IdText[29];           // only the first 6 characters are read
};
#pragma pack(pop)

static_assert(sizeof(RadioInfo) == 42, "RadioInfo is a packed 42-byte record");
static_assert(offsetof(RadioInfo, Size) == 0, "Size leads the record");
static_assert(offsetof(RadioInfo, IdText) == 13, "IdText starts at byte 13");

inline constexpr std::uint32_t kRadioInfoSize = 42;

// Called by the library on a thread of its own, with the context given to
// CodecStart; the programs' callback returns 0.
using CodecCallback = std::uint32_t(RADIO_CALL*)(void* context);

// Every entry point, in one list: X(name) for each, its type being name##Fn
// below. The frame's slots, the tracer's table, the libraries' export lists
// (read by cmake/RadioApiLibrary.cmake) and their checks are made from it.
#define RADIO_ENTRY_POINTS(X) \
    X(OpenRadioDevice)        \
    X(CloseRadioDevice)       \
    X(GetInfo)                \
    X(SetPower)               \
    X(SetAtten)               \
    X(SetAGC)                 \
    X(BlockScan)              \
    X(StopBlockScan)          \
    X(SetFreqPipelined)       \
    X(GetSSPipelined)         \
    X(CodecStart)             \
    X(CodecStop)              \
    X(CodecRead)

// Results are whole 32-bit values. Nonzero is success unless noted.
extern "C" {
// Handle of the opened receiver, 0 on failure. The programs pass 0.
using OpenRadioDeviceFn = RadioHandle(RADIO_CALL*)(std::uint32_t selector);
using CloseRadioDeviceFn = std::uint32_t(RADIO_CALL*)(RadioHandle handle);
// Result not used.
using GetInfoFn = std::uint32_t(RADIO_CALL*)(RadioHandle handle, RadioInfo* info);
// state 1 = on.
using SetPowerFn = std::uint32_t(RADIO_CALL*)(RadioHandle handle, std::uint32_t state);
// state 0 = off.
using SetAttenFn = std::uint32_t(RADIO_CALL*)(RadioHandle handle, std::uint32_t state);
// mode 3 = fast.
using SetAGCFn = std::uint32_t(RADIO_CALL*)(RadioHandle handle, std::uint32_t mode);
// Starts a background scan that overwrites each frequency slot (> 255) with
// its raw level (0 to 255). The table must stay put until the scan is over.
using BlockScanFn = std::uint32_t(RADIO_CALL*)(RadioHandle handle, std::uint32_t* slots,
                                              std::uint32_t count, std::uint32_t a4,
                                              std::uint32_t a5, std::uint32_t a6,
                                              std::uint32_t a7);
using StopBlockScanFn = std::uint32_t(RADIO_CALL*)(RadioHandle handle);
// 0 = success. Hands over the next frequency of the pipeline.
using SetFreqPipelinedFn = std::int32_t(RADIO_CALL*)(RadioHandle handle, std::uint32_t frequency,
                                                    std::int32_t a3, std::int32_t a4);
// 0 = success. Delivers the reading of the frequency pipelined one call earlier;
// writes exactly one byte through rawSS.
using GetSSPipelinedFn = std::int32_t(RADIO_CALL*)(RadioHandle handle, std::int32_t* ss,
                                                  std::uint8_t* rawSS, std::int32_t* rssi,
                                                  std::int32_t* agc);
// Starts the codec stream; callback and context may be null.
using CodecStartFn = std::uint32_t(RADIO_CALL*)(RadioHandle handle, CodecCallback callback,
                                               void* context);
// Result not used. Once it has returned, no callback runs or begins.
using CodecStopFn = std::uint32_t(RADIO_CALL*)(RadioHandle handle);
// Bytes placed at the start of buffer, at most size; 0 = nothing more for now.
using CodecReadFn = std::uint32_t(RADIO_CALL*)(RadioHandle handle, void* buffer,
                                              std::uint32_t size);
}
