#include "InfoRecord.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <map>

#include "Escape.h"
#include "TracedArguments.h"

namespace sim {

void FillInfo(RadioInfo& info, const SettingValues& settings, const std::string& model) {
    // VKSIM_INFO=empty: a library that fills in nothing at all.
    if (settings.Text("INFO").value_or("") == "empty") return;
    const std::string idText = settings.Text("IDTEXT").value_or("M7USBv1.4 " + model + " sim");
    std::memset(info.Reserved, 0, sizeof info.Reserved);
    info.Reserved[0] = 1;  // record version
    std::memset(info.IdText, 0, sizeof info.IdText);
    std::memcpy(info.IdText, idText.data(), std::min(idText.size(), sizeof info.IdText));
    // A library that writes its own record's size over the one it was given.
    info.Size = static_cast<std::uint32_t>(settings.Number("INFO_SIZE", info.Size));
    // Bytes of its own beyond those, by offset.
    auto* bytes = reinterpret_cast<std::uint8_t*>(&info);
    for (const auto& [offset, value] : settings.NumberMap("INFO_BYTES")) bytes[offset] = static_cast<std::uint8_t>(value);
}

namespace {

using Record = std::array<std::uint8_t, sizeof(RadioInfo)>;

RadioInfo AsInfo(const Record& bytes) {
    RadioInfo info{};
    std::memcpy(&info, bytes.data(), sizeof info);
    return info;
}

Record AsBytes(const RadioInfo& info) {
    Record bytes{};
    std::memcpy(bytes.data(), &info, sizeof info);
    return bytes;
}

// Text that a shell and cmd.exe (in UTF-8) both carry: UTF-8 without a
// control character.
bool PlainText(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (standin::IsControl(text[i])) return false;
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

void DeriveRecord(const Trace& trace, DerivedSettings& derived) {
    const auto call = std::find_if(trace.Calls.begin(), trace.Calls.end(),
                                   [](const TracedCall& c) { return c.Name == "GetInfo" && !c.Missing && c.Info; });
    if (call == trace.Calls.end()) return;
    const Record& traced = *call->Info;
    // What the program passed: its Size, and zeros as the programs clear it.
    RadioInfo passed{};
    passed.Size = static_cast<std::uint32_t>(TracedNumber(*call, 2));
    if (AsBytes(passed) == traced) {
        if (call->Value != 0) derived.Set("INFO", "empty");
        return;
    }
    if (passed.Size != kRadioInfoSize) {
        derived.Note("GetInfo of line " + std::to_string(call->Line) + ": a record filled though its Size was " +
                     std::to_string(passed.Size) + ", which the simulator fills only at " + std::to_string(kRadioInfoSize));
        return;
    }
    if (call->Value == 0) derived.Set("INFO", "filled");
    const RadioInfo info = AsInfo(traced);
    const std::string id(info.IdText, strnlen(info.IdText, sizeof info.IdText));
    // An IdText that is no plain text, or none, byte by byte: cmd.exe sets
    // no empty value, and the bytes leave no model's own IdText in it.
    const bool plain = !id.empty() && PlainText(id);
    if (plain) derived.Set("IDTEXT", id);
    RadioInfo settled = passed;
    FillInfo(settled, derived.Values(), "");
    if (settled.Size != info.Size) derived.Set("INFO_SIZE", std::to_string(info.Size));
    const Record filled = AsBytes(settled);
    std::vector<std::string> bytes;
    for (std::size_t i = sizeof info.Size; i < filled.size(); ++i) {
        if (filled[i] != traced[i] || (!plain && i >= offsetof(RadioInfo, IdText))) bytes.push_back(std::to_string(i) + ":" + std::to_string(traced[i]));
    }
    if (!bytes.empty()) derived.Set("INFO_BYTES", JoinedItems(bytes));
    RadioInfo again = passed;
    FillInfo(again, derived.Values(), "");
    if (AsBytes(again) != traced) {
        derived.Note("GetInfo of line " + std::to_string(call->Line) + ": its record, which no setting gives whole");
    }
}

void RecordInAscii(DerivedSettings& derived) {
    const std::optional<std::string> id = derived.Get("IDTEXT");
    if (!id || std::all_of(id->begin(), id->end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return;
    RadioInfo info{};
    info.Size = kRadioInfoSize;
    FillInfo(info, derived.Values(), "");
    const Record filled = AsBytes(info);
    std::map<std::uint32_t, std::uint32_t> bytes = derived.Values().NumberMap("INFO_BYTES");
    for (std::size_t i = offsetof(RadioInfo, IdText); i < filled.size(); ++i) {
        bytes[static_cast<std::uint32_t>(i)] = filled[i];
    }
    std::vector<std::string> items;
    for (const auto& [offset, value] : bytes) items.push_back(std::to_string(offset) + ":" + std::to_string(value));
    derived.Drop("IDTEXT");
    derived.Set("INFO_BYTES", JoinedItems(items));
    derived.Note("VKSIM_IDTEXT: a text outside ASCII, which cmd.exe reads in its console's code page; VKSIM_INFO_BYTES "
                 "gives its bytes");
}

}  // namespace sim
