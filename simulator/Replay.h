// The simulated library replaying a trace: with VKSIM_REPLAY naming a trace
// file (its data file beside it, the same name with ".data"), every entry
// point answers as the traced library did, call for call, at its pace, in
// place of the simulated band. A program whose calls depart from the trace
// is told so once, and from there each call fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ReceiverApi.h"

namespace sim {

// Whether VKSIM_REPLAY is set: every entry point answers from the trace.
bool Replaying();

// Reads the trace that VKSIM_REPLAY names, once; why it can't be replayed,
// e.g. "VKSIM_REPLAY=trace.txt: line 12: not a line of a trace", or none.
std::optional<std::string> LoadReplay();

RadioHandle ReplayOpenRadioDevice(std::uint32_t selector);
std::uint32_t ReplayCloseRadioDevice(RadioHandle handle);
std::uint32_t ReplayGetInfo(RadioHandle handle, RadioInfo* info);
// SetPower, SetAtten and SetAGC.
std::uint32_t ReplaySwitch(const char* entryPoint, RadioHandle handle, std::uint32_t value);
std::uint32_t ReplayBlockScan(RadioHandle handle, std::uint32_t* slots, std::uint32_t count,
                              std::uint32_t a4, std::uint32_t a5, std::uint32_t a6,
                              std::uint32_t a7);
std::uint32_t ReplayStopBlockScan(RadioHandle handle);
std::int32_t ReplaySetFreqPipelined(RadioHandle handle, std::uint32_t frequency, std::int32_t a3,
                                    std::int32_t a4);
std::int32_t ReplayGetSSPipelined(RadioHandle handle, std::int32_t* ss, std::uint8_t* rawSS,
                                  std::int32_t* rssi, std::int32_t* agc);
std::uint32_t ReplayCodecStart(RadioHandle handle, CodecCallback callback, void* context);
std::uint32_t ReplayCodecStop(RadioHandle handle);
std::uint32_t ReplayCodecRead(RadioHandle handle, void* buffer, std::uint32_t size);

}  // namespace sim
