// The record that GetInfo fills, as the settings shape it: VKSIM_INFO,
// VKSIM_IDTEXT, VKSIM_INFO_SIZE and VKSIM_INFO_BYTES.
#pragma once

#include <string>

#include "DerivedSettings.h"
#include "ReceiverApi.h"
#include "Settings.h"
#include "TraceReader.h"

namespace sim {

// Fills the record the program passed; the model's name is in the IdText
// that VKSIM_IDTEXT does not set.
void FillInfo(RadioInfo& info, const SettingValues& settings, const std::string& model);

// The record's settings that fill the trace's first GetInfo record as
// traced, on a record that the program passed with its Size and zeros: none
// filled, VKSIM_INFO=empty; a record filled by a call that answered 0,
// VKSIM_INFO=filled; the IdText where it is text, and every other byte that
// differs from the simulated record's. What still differs is said in a note.
void DeriveRecord(const Trace& trace, DerivedSettings& derived);

// The same record with an IdText outside ASCII given byte by byte in
// VKSIM_INFO_BYTES, with a note why: cmd.exe reads a line in its console's
// code page, which need not be the UTF-8 that the library reads.
void RecordInAscii(DerivedSettings& derived);

}  // namespace sim
