#include "SettingRules.h"

namespace sim {
namespace {

constexpr NumberRule Microseconds(std::uint64_t max) { return {"microseconds", 0, max}; }
constexpr NumberRule Milliseconds(std::uint64_t max) { return {"milliseconds", 0, max}; }

constexpr NumberRule kSlot{"slot", 0, 1000};  // the table of 1001 frequencies
constexpr NumberRule kLevel{"level", 0, 255};
constexpr NumberRule kFmFrequency{"Hz", 88000000, 108000000};  // the pipeline's band
constexpr NumberRule kCall{"call", 1, kMax32};                 // counted from 1
constexpr NumberRule kSigned{"value", std::numeric_limits<std::int32_t>::min(),
                             std::numeric_limits<std::int32_t>::max()};
// Whole 32-bit patterns: results and slot values, where hex reads best.
constexpr NumberRule kResult{"a result", 0, kMax32, true};
constexpr NumberRule kChunk{"result", 0, kMax32, true};
constexpr NumberRule kSlotValue{"value", 0, kMax32, true};
// A forced result that does what its name says: a failure where 0 is success,
// 0 where only the failure has a meaning of its own.
constexpr NumberRule kFailure{"a result", 1, kMax32, true};
constexpr NumberRule kOnlyZero{"a result", 0, 0};

// No duration may make a run hang: tens of seconds at most for one call, and
// a minute at most for all the codec stream's pauses together (each of them
// may stay under ifrecord's patience of 10 s).
constexpr SettingRule kRules[] = {
    BesideReplay(Text("JOURNAL", 1, kAnyLength, "the name of a file that can be created")),
    // The trace to replay (ReplayAnswers.cpp); its data file is beside it.
    BesideReplay(Text("REPLAY", 1, kAnyLength, "the name of a trace file")),
    BesideReplay(Words("REPLAY_PACE", "traced|fast")),
    // Bytes: the record's field holds 29 of them, however many characters
    // they spell.
    Text("IDTEXT", 0, 29, "at most 29 bytes, the size of the IdText field"),
    Words("INFO", "empty|filled"),
    Number("INFO_SIZE", {"bytes", 0, kMax32}),
    // The record's bytes after its Size: Reserved from 4, IdText from 13.
    Map("INFO_BYTES", {"offset", 4, 41}, {"value", 0, 255}),
    Number("SEED", {"a seed", 0, kMax32}),
    Number("SCAN_SLOT_US", Microseconds(100000)),
    Words("SCAN_ORDER", "forward|reverse"),
    Map("SCAN_LEVELS", kSlot, kLevel),
    Map("SCAN_TRANSIENT", kSlot, kSlotValue),
    List("SCAN_NEVER", kSlot),
    Number("CODEC_RATE", {"bytes per second", 0, kMax32}),
    List("CODEC_CHUNKS", kChunk),
    Number("CODEC_LIMIT", {"bytes", 0, kMax64}),
    // Each round takes its period: a run waits on them as on any stream.
    Number("CODEC_EMPTY_ROUNDS", {"rounds", 0, 100000}),
    Map("CODEC_PAUSE", {"bytes", 0, kMax32}, Milliseconds(30000), 60000),
    Number("OPEN_MS", Milliseconds(30000)),
    Number("CLOSE_MS", Milliseconds(30000)),
    Number("TUNE_US", Microseconds(100000)),
    Ranges("SETFREQ_FAIL_CALLS", kCall),
    List("SETFREQ_FAIL_FREQS", kFmFrequency),
    Ranges("GETSS_FAIL_CALLS", kCall),
    List("GETSS_FAIL_FREQS", kFmFrequency),
    Number("SETFREQ_FAIL_RESULT", kFailure),
    Number("GETSS_FAIL_RESULT", kFailure),
    Map("READING_SS", kFmFrequency, kSigned),
    Map("READING_RAWSS", kFmFrequency, kLevel),
    Map("READING_RSSI", kFmFrequency, kSigned),
    Map("READING_AGC", kFmFrequency, kSigned),
    Number("RESULT_OpenRadioDevice", kOnlyZero),
    Number("RESULT_CloseRadioDevice", kResult),
    Number("RESULT_GetInfo", kResult),
    Number("RESULT_SetPower", kResult),
    Number("RESULT_SetAtten", kResult),
    Number("RESULT_SetAGC", kResult),
    Number("RESULT_BlockScan", kResult),
    Number("RESULT_StopBlockScan", kResult),
    Number("RESULT_SetFreqPipelined", kFailure),
    Number("RESULT_GetSSPipelined", kFailure),
    Number("RESULT_CodecStart", kResult),
    Number("RESULT_CodecStop", kResult),
    Number("RESULT_CodecRead", kOnlyZero),
};

}  // namespace

std::span<const SettingRule> KnownSettings() { return kRules; }

const SettingRule* FindSetting(std::string_view name) {
    for (const SettingRule& rule : kRules) {
        if (name == rule.Name) return &rule;
    }
    return nullptr;
}

}  // namespace sim
