// The settings reader on its own: which values each kind of setting takes,
// what the line says about one it refuses, and what the good ones read as.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Settings.h"

namespace {

using sim::Environment;
using sim::SettingValues;

// One variable tried by itself and the verdict the reader should give on it. The trace settings
// tests have a Case of their own with other fields. Both sit in unnamed namespaces, so the two
// types stay apart when the files are linked into one program.
struct Case {
    // Given with its VKSIM_ prefix, as an environment holds it. The lookups further down, such as
    // Number and Text, take the name without that prefix.
    const char* Name;  // the whole variable name
    // A std::string, unlike the name, because some rows build their value from k29Characters at
    // run time.
    std::string Value;
    // True means only that there is no refusal. That covers a value read as a setting and also a
    // variable the reader passes over, such as VKSIMX or MY_VKSIM_SEED, whose name does not begin
    // with VKSIM_.
    bool Accepted;
};

// Exactly as long as the IdText field, so it is the longest text taken, and one more character is
// refused. It has to stand above kCases: objects in one source file are initialized in the order
// they are defined, and the table copies this string while it is built.
const std::string k29Characters(29, 'x');

// Bounds are tried on both sides: 100000 microseconds is taken, 100001 refused. Some numbers are
// there to catch wrapping: 4294967296 is 2 to the 32nd and 18446744073709551616 is 2 to the 64th,
// so a reader that let them overflow would see 0 and take them. Sums have rows too: two pauses of
// 30000 make exactly 60000 and pass, one more millisecond does not, and seven of 9500 make 66500
// and are refused though each is well within its own bound.
const Case kCases[] = {
    // A duration: decimal microseconds up to its bound.
    {"VKSIM_TUNE_US", "0", true},
    {"VKSIM_TUNE_US", "200", true},
    {"VKSIM_TUNE_US", "100000", true},
    {"VKSIM_TUNE_US", "abc", false},
    {"VKSIM_TUNE_US", "", false},
    {"VKSIM_TUNE_US", "-1", false},
    {"VKSIM_TUNE_US", "+5", false},
    {"VKSIM_TUNE_US", "010", false},
    {"VKSIM_TUNE_US", "09", false},
    {"VKSIM_TUNE_US", "00", false},
    {"VKSIM_TUNE_US", "100001", false},
    {"VKSIM_TUNE_US", "4294967296", false},
    {"VKSIM_TUNE_US", "18446744073709551616", false},
    {"VKSIM_TUNE_US", "5ms", false},
    {"VKSIM_TUNE_US", "1e4", false},
    {"VKSIM_TUNE_US", " 5", false},
    {"VKSIM_TUNE_US", "5 ", false},
    {"VKSIM_TUNE_US", "0x10", false},
    {"VKSIM_SCAN_SLOT_US", "100000", true},
    {"VKSIM_SCAN_SLOT_US", "100001", false},
    {"VKSIM_OPEN_MS", "30000", true},
    {"VKSIM_OPEN_MS", "30001", false},
    {"VKSIM_CLOSE_MS", "5000", true},
    {"VKSIM_CLOSE_MS", "-1", false},
    {"VKSIM_CLOSE_MS", "4294967295", false},
    // A 32-bit number.
    {"VKSIM_SEED", "4294967295", true},
    {"VKSIM_SEED", "4294967296", false},
    {"VKSIM_CODEC_RATE", "0", true},
    {"VKSIM_CODEC_RATE", "512000", true},
    {"VKSIM_CODEC_RATE", "4294967296", false},
    {"VKSIM_CODEC_RATE", "512k", false},
    // A 64-bit byte count.
    {"VKSIM_CODEC_LIMIT", "4295000000", true},
    {"VKSIM_CODEC_LIMIT", "18446744073709551615", true},
    {"VKSIM_CODEC_LIMIT", "18446744073709551616", false},
    {"VKSIM_CODEC_LIMIT", "-1", false},
    {"VKSIM_CODEC_LIMIT", "1e6", false},
    {"VKSIM_CODEC_LIMIT", "", false},
    // Results: whole 32-bit values, in hex as well.
    {"VKSIM_RESULT_SetPower", "0", true},
    {"VKSIM_RESULT_SetPower", "0x100", true},
    {"VKSIM_RESULT_SetPower", "0XfF", true},
    {"VKSIM_RESULT_SetPower", "0xFFFFFFFF", true},
    {"VKSIM_RESULT_SetPower", "0x100000000", false},
    {"VKSIM_RESULT_SetPower", "0x", false},
    {"VKSIM_RESULT_SetPower", "0xg", false},
    {"VKSIM_RESULT_SetPower", "-1", false},
    {"VKSIM_RESULT_SetPower", "256x", false},
    {"VKSIM_RESULT_GetInfo", "0", true},
    {"VKSIM_RESULT_CodecStop", "0", true},
    // Only what does what its name says: 0 where 0 is failure and the only
    // failure there is, a failure where 0 is success.
    {"VKSIM_RESULT_OpenRadioDevice", "0", true},
    {"VKSIM_RESULT_OpenRadioDevice", "1", false},
    {"VKSIM_RESULT_CodecRead", "0", true},
    {"VKSIM_RESULT_CodecRead", "4096", false},
    {"VKSIM_RESULT_SetFreqPipelined", "4", true},
    {"VKSIM_RESULT_SetFreqPipelined", "0x100", true},
    {"VKSIM_RESULT_SetFreqPipelined", "0", false},
    {"VKSIM_RESULT_GetSSPipelined", "0", false},
    // slot:level lists.
    {"VKSIM_SCAN_LEVELS", "0:0,1000:255", true},
    {"VKSIM_SCAN_LEVELS", "5:7", true},
    {"VKSIM_SCAN_LEVELS", "0:256", false},
    {"VKSIM_SCAN_LEVELS", "1001:0", false},
    {"VKSIM_SCAN_LEVELS", "x:7", false},
    {"VKSIM_SCAN_LEVELS", "0:-1", false},
    {"VKSIM_SCAN_LEVELS", "0:010", false},
    {"VKSIM_SCAN_LEVELS", "0:4294967296", false},
    {"VKSIM_SCAN_LEVELS", "0:", false},
    {"VKSIM_SCAN_LEVELS", ":5", false},
    {"VKSIM_SCAN_LEVELS", "0", false},
    {"VKSIM_SCAN_LEVELS", "0:0,", false},
    {"VKSIM_SCAN_LEVELS", "0:0,,1:1", false},
    {"VKSIM_SCAN_LEVELS", "0:0:0", false},
    {"VKSIM_SCAN_LEVELS", "0:0 ", false},
    {"VKSIM_SCAN_LEVELS", "", false},
    {"VKSIM_SCAN_TRANSIENT", "3:256,4:0x80000000,5:0xFFFFFFFF", true},
    {"VKSIM_SCAN_TRANSIENT", "3:0x100000000", false},
    {"VKSIM_SCAN_TRANSIENT", "0x3:5", false},
    // Slot lists.
    {"VKSIM_SCAN_NEVER", "500", true},
    {"VKSIM_SCAN_NEVER", "0,1000,0", true},
    {"VKSIM_SCAN_NEVER", "1001", false},
    {"VKSIM_SCAN_NEVER", "-1", false},
    {"VKSIM_SCAN_NEVER", "5,", false},
    {"VKSIM_SCAN_NEVER", "5;6", false},
    {"VKSIM_SCAN_NEVER", "", false},
    // CodecRead results.
    {"VKSIM_CODEC_CHUNKS", "4096,4096,512,0", true},
    {"VKSIM_CODEC_CHUNKS", "4096,0x80000000,4096,0", true},
    {"VKSIM_CODEC_CHUNKS", "0", true},
    {"VKSIM_CODEC_CHUNKS", "4096,-1", false},
    {"VKSIM_CODEC_CHUNKS", "4294967296", false},
    // Frequencies within the pipeline's band.
    {"VKSIM_SETFREQ_FAIL_FREQS", "90000000", true},
    {"VKSIM_SETFREQ_FAIL_FREQS", "88000000,108000000", true},
    {"VKSIM_SETFREQ_FAIL_FREQS", "87999999", false},
    {"VKSIM_GETSS_FAIL_FREQS", "108000001", false},
    {"VKSIM_GETSS_FAIL_FREQS", "88.02e6", false},
    {"VKSIM_GETSS_FAIL_FREQS", "95000000 ", false},
    {"VKSIM_READING_RAWSS", "88000000:255", true},
    {"VKSIM_READING_RAWSS", "88000000:999", false},
    {"VKSIM_READING_SS", "88020000:-2147483648", true},
    {"VKSIM_READING_AGC", "88020000:-7,88040000:7", true},
    {"VKSIM_READING_RSSI", "88020000:-2147483649", false},
    {"VKSIM_READING_RSSI", "88020000:2147483648", false},
    {"VKSIM_READING_RSSI", "88020000:+5", false},
    {"VKSIM_READING_RSSI", "88020000:-", false},
    {"VKSIM_READING_RSSI", "88020000:-0x5", false},
    {"VKSIM_READING_SS", "-88020000:5", false},
    // Call numbers from 1, one by one and as ranges.
    {"VKSIM_SETFREQ_FAIL_CALLS", "1", true},
    {"VKSIM_SETFREQ_FAIL_CALLS", "1-5", true},
    {"VKSIM_SETFREQ_FAIL_CALLS", "2-4,7,1001-1002", true},
    {"VKSIM_SETFREQ_FAIL_CALLS", "3-3", true},
    {"VKSIM_GETSS_FAIL_CALLS", "4294967295", true},
    {"VKSIM_GETSS_FAIL_CALLS", "0", false},
    {"VKSIM_GETSS_FAIL_CALLS", "5-1", false},
    {"VKSIM_GETSS_FAIL_CALLS", "1-", false},
    {"VKSIM_GETSS_FAIL_CALLS", "-5", false},
    {"VKSIM_GETSS_FAIL_CALLS", "1-5-7", false},
    {"VKSIM_GETSS_FAIL_CALLS", "1..5", false},
    {"VKSIM_GETSS_FAIL_CALLS", "4294967296", false},
    {"VKSIM_GETSS_FAIL_CALLS", "01", false},
    // Words, compared exactly.
    {"VKSIM_SCAN_ORDER", "forward", true},
    {"VKSIM_SCAN_ORDER", "reverse", true},
    {"VKSIM_SCAN_ORDER", "backwards", false},
    {"VKSIM_SCAN_ORDER", "Reverse", false},
    {"VKSIM_SCAN_ORDER", "reverse ", false},
    {"VKSIM_SCAN_ORDER", "", false},
    {"VKSIM_INFO", "empty", true},
    {"VKSIM_INFO", "filled", true},
    {"VKSIM_INFO", "Empty", false},
    {"VKSIM_INFO", "", false},
    // The record's bytes after its Size, by offset, each once.
    {"VKSIM_INFO_BYTES", "4:0,41:255", true},
    {"VKSIM_INFO_BYTES", "3:0", false},
    {"VKSIM_INFO_BYTES", "42:0", false},
    {"VKSIM_INFO_BYTES", "13:256", false},
    {"VKSIM_INFO_BYTES", "13:1,13:2", false},
    // A chosen failure's result is a failure.
    {"VKSIM_SETFREQ_FAIL_RESULT", "1", true},
    {"VKSIM_GETSS_FAIL_RESULT", "0xFFFFFFFF", true},
    {"VKSIM_SETFREQ_FAIL_RESULT", "0", false},
    {"VKSIM_CODEC_EMPTY_ROUNDS", "100000", true},
    {"VKSIM_CODEC_EMPTY_ROUNDS", "100001", false},
    // Text.
    {"VKSIM_IDTEXT", "", true},
    {"VKSIM_IDTEXT", k29Characters, true},
    {"VKSIM_IDTEXT", k29Characters + "x", false},
    // Bytes, as the record holds them: 9 characters of 3 bytes, then 10.
    {"VKSIM_IDTEXT", "日本日本日本日本日", true},
    {"VKSIM_IDTEXT", "日本日本日本日本日本", false},
    {"VKSIM_JOURNAL", "journal.txt", true},
    {"VKSIM_JOURNAL", "", false},
    // Names: exactly those of the table.
    {"VKSIM_SCAN_ORDR", "reverse", false},
    {"VKSIM_RESULT_BlockScn", "0", false},
    {"VKSIM_RESULT_openradiodevice", "0", false},
    {"VKSIM_RESULT_", "0", false},
    {"VKSIM_RESULT_OpenRadioDevice2", "0", false},
    {"VKSIM_scan_order", "reverse", false},
    {"vksim_SCAN_ORDER", "reverse", false},
    {"VKSIM_", "1", false},
    // A map: each key once.
    {"VKSIM_SCAN_LEVELS", "0:1,1:200", true},
    {"VKSIM_SCAN_LEVELS", "0:1,0:200", false},
    {"VKSIM_SCAN_LEVELS", "0:1,1:1,0:1", false},
    {"VKSIM_READING_SS", "88000000:-1,88000000:-1", false},
    // The codec stream's pauses: 30 s each at most, 60 s in all.
    {"VKSIM_CODEC_PAUSE", "320000:6000,960000:6000", true},
    {"VKSIM_CODEC_PAUSE", "0:30000,1:30000", true},
    {"VKSIM_CODEC_PAUSE", "0:30000,1:30000,2:1", false},
    {"VKSIM_CODEC_PAUSE", "0:30001", false},
    {"VKSIM_CODEC_PAUSE", "0:9500,1:9500,2:9500,3:9500,4:9500,5:9500,6:9500", false},
    {"VKSIM_CODEC_PAUSE", "0:0,1:0,2:0,3:0,4:0,5:0,6:0,7:0,8:0,9:0", true},
    // Not the library's.
    {"VKSIMX", "1", true},
    {"MY_VKSIM_SEED", "x", true},
};

// Goes through the table with EXPECT rather than ASSERT, so that one wrong row does not hide the
// rows after it. Beside the verdict it checks only how a refusal begins; the wording after
// "expected " is left to the test of kMessages.
TEST(SettingReader, TakesWhatEachKindAcceptsAndRefusesTheRest) {
    for (const Case& c : kCases) {
        // A new reader for each row, given that one variable, so a refusal can come from no other
        // row.
        const SettingValues settings(Environment{{c.Name, c.Value}});
        // The negation turns "has a refusal" into "was accepted", to compare with the row. On a
        // mismatch the output shows the reader's own line, or the word accepted when there was
        // none.
        EXPECT_EQ(!settings.Refusal().has_value(), c.Accepted)
            << c.Name << "=" << c.Value << ": " << settings.Refusal().value_or("accepted");
        // Accepted rows have no line to look at, and the optional must not be dereferenced when it
        // is empty.
        if (settings.Refusal()) {
            // Searching backwards from position 0 can match only at the very start, so this asks
            // whether the line begins with the text, without scanning the rest. The name and value
            // are compared as they stand, which works because no row of kCases holds a control
            // character or a backslash. A row with one would have to be compared in its escaped
            // form, as kMessages does.
            EXPECT_EQ(settings.Refusal()->rfind(std::string(c.Name) + "=" + c.Value + ": expected ", 0),
                      0u)
                << *settings.Refusal();
        }
    }
}

// A refused setting and the whole line the reader gives for it, compared to the last character. A
// change of wording or of a bound in the reader's messages therefore has to be made here as well.
struct Message {
    const char* Name;
    const char* Value;
    const char* Line;
};

// The rows on unknown names show when a suggestion is made: SCAN_ORDR lacks one letter and
// openradiodevice differs only in case, so both get the known name, while NONSENSE is near nothing
// and gets none. The pause 0:30000,0:30001 breaks three rules at once, with key 0 twice, a sum of
// 60001 and an item above 30000, and the line speaks of the item. In the escaping rows a doubled
// backslash in Line stands for one backslash in the message.
const Message kMessages[] = {
    {"VKSIM_SCAN_ORDER", "backwards", "VKSIM_SCAN_ORDER=backwards: expected forward or reverse"},
    {"VKSIM_INFO", "Empty", "VKSIM_INFO=Empty: expected empty or filled"},
    {"VKSIM_TUNE_US", "-1", "VKSIM_TUNE_US=-1: expected microseconds from 0 to 100000"},
    {"VKSIM_CLOSE_MS", "-1", "VKSIM_CLOSE_MS=-1: expected milliseconds from 0 to 30000"},
    {"VKSIM_CODEC_LIMIT", "1e6",
     "VKSIM_CODEC_LIMIT=1e6: expected bytes from 0 to 18446744073709551615"},
    {"VKSIM_SCAN_LEVELS", "x:7",
     "VKSIM_SCAN_LEVELS=x:7: expected slot:level,... with each slot from 0 to 1000 and each "
     "level from 0 to 255"},
    {"VKSIM_READING_RAWSS", "88000000:999",
     "VKSIM_READING_RAWSS=88000000:999: expected Hz:level,... with each Hz from 88000000 to "
     "108000000 and each level from 0 to 255"},
    {"VKSIM_CODEC_CHUNKS", "0x", "VKSIM_CODEC_CHUNKS=0x: expected result,... with each result "
                                 "from 0 to 4294967295 (decimal, or hex with 0x)"},
    {"VKSIM_SETFREQ_FAIL_CALLS", "0",
     "VKSIM_SETFREQ_FAIL_CALLS=0: expected call or first-last,... with each call from 1 to "
     "4294967295"},
    {"VKSIM_RESULT_CodecRead", "4096", "VKSIM_RESULT_CodecRead=4096: expected 0"},
    {"VKSIM_RESULT_GetSSPipelined", "0",
     "VKSIM_RESULT_GetSSPipelined=0: expected a result from 1 to 4294967295 (decimal, or hex "
     "with 0x)"},
    {"VKSIM_SCAN_ORDR", "reverse",
     "VKSIM_SCAN_ORDR=reverse: expected the name of a known setting, such as VKSIM_SCAN_ORDER"},
    {"VKSIM_RESULT_openradiodevice", "0",
     "VKSIM_RESULT_openradiodevice=0: expected the name of a known setting, such as "
     "VKSIM_RESULT_OpenRadioDevice"},
    {"VKSIM_NONSENSE", "1", "VKSIM_NONSENSE=1: expected the name of a known setting"},
    {"VKSIM_SCAN_LEVELS", "0:1,0:200", "VKSIM_SCAN_LEVELS=0:1,0:200: expected each slot once"},
    {"VKSIM_READING_AGC", "88000000:1,88000000:1",
     "VKSIM_READING_AGC=88000000:1,88000000:1: expected each Hz once"},
    {"VKSIM_CODEC_PAUSE", "0:30000,1:30000,2:1",
     "VKSIM_CODEC_PAUSE=0:30000,1:30000,2:1: expected at most 60000 milliseconds in all"},
    // A bad item is named before a sum or a repeat.
    {"VKSIM_CODEC_PAUSE", "0:30000,0:30001",
     "VKSIM_CODEC_PAUSE=0:30000,0:30001: expected bytes:milliseconds,... with each bytes from 0 to "
     "4294967295 and each milliseconds from 0 to 30000"},
    {"VKSIM_IDTEXT", "日本日本日本日本日本",
     "VKSIM_IDTEXT=日本日本日本日本日本: expected at most 29 bytes, the size of the IdText field"},
    // Control characters escaped, the backslash too; other bytes as they are.
    {"VKSIM_SCAN_ORDER", "forward\nx", "VKSIM_SCAN_ORDER=forward\\nx: expected forward or reverse"},
    {"VKSIM_SCAN_ORDER", "\x1b[2J\r\t\\n\x01\x7f\x1f é",
     "VKSIM_SCAN_ORDER=\\x1b[2J\\r\\t\\\\n\\x01\\x7f\\x1f é: expected forward or reverse"},
    {"VKSIM_SCAN\nORDER", "x",
     "VKSIM_SCAN\\nORDER=x: expected the name of a known setting, such as VKSIM_SCAN_ORDER"},
};

// Each row is read by itself, so the line can only be about that row's variable.
TEST(SettingReader, NamesTheVariableTheValueAndWhatItAccepts) {
    for (const Message& m : kMessages) {
        const SettingValues settings(Environment{{m.Name, m.Value}});
        // A value taken by mistake compares as the word accepted, which equals no row's line, so
        // the test fails with readable output instead of dereferencing an empty optional.
        EXPECT_EQ(settings.Refusal().value_or("accepted"), m.Line);
    }
}

// Found by the fuzz target: a long unknown name was compared in full with
// every known one. A name longer than any known one by more than a typo is
// none of them; it costs no more than a short one.
TEST(SettingReader, ALongUnknownNameIsRefusedAtOnce) {
    using Clock = std::chrono::steady_clock;
    // Used first as a bad value under a known name and then as the tail of an unknown name, so
    // both measurements handle about the same number of bytes.
    const std::string junk(2000000, 'X');
    // What refusing two million bytes costs on this build anyway (the text
    // escaped and kept), so that the bound holds under the sanitizers too.
    auto started = Clock::now();
    // The name is a known one and short, so this run pays for copying, escaping and keeping the
    // long text but not for comparing a long name.
    const SettingValues longValue(Environment{{"VKSIM_SCAN_ORDER", junk}});
    // Taken before the assertion below, so that only the construction is counted.
    const auto baseline = Clock::now() - started;
    // Without a refusal here the baseline would have measured some other path, and the bound built
    // on it would mean nothing.
    ASSERT_TRUE(longValue.Refusal().has_value());

    // Joined before the clock is started again, so that this work is not counted. Its length is 6
    // + 2000000 = 2000006 bytes, the count that the message at the end gives.
    const std::string name = "VKSIM_" + junk;
    started = Clock::now();
    // The Environment is built inside the timed span, as it was for the baseline, so the copy of
    // the long text weighs on both sides.
    const SettingValues settings(Environment{{name, "1"}});
    // The bound is relative with a fixed allowance: a baseline of 20 ms gives 5 * 20 + 500 = 600
    // ms. The multiple follows a slow build, and the half second keeps a very small baseline from
    // making the test depend on the machine's load.
    EXPECT_LT(Clock::now() - started, 5 * baseline + std::chrono::milliseconds(500));
    // The name shown cut, as any field of a message beyond its bound.
    EXPECT_EQ(settings.Refusal().value_or("accepted"),
              name.substr(0, 4096) + "... (2000006 bytes in all)=1: expected the name of a known setting");
}

// Two bad settings with a good one between them. By name the order is SCAN_ORDER, SEED, TUNE_US.
// As listed here TUNE_US comes first, so a reader that reported the first one it met would fail on
// this order and pass on the reversed one.
TEST(SettingReader, TheFirstBadSettingIsTheFirstByNameWhateverTheOrder) {
    const Environment environment = {{"VKSIM_TUNE_US", "-1"},
                                     {"VKSIM_SEED", "7"},
                                     {"VKSIM_SCAN_ORDER", "backwards"}};
    // The same variables from last to first, which puts SCAN_ORDER at the front.
    const Environment reversed(environment.rbegin(), environment.rend());
    for (const Environment& e : {environment, reversed}) {
        const SettingValues settings(e);
        EXPECT_EQ(settings.Refusal().value_or(""),
                  "VKSIM_SCAN_ORDER=backwards: expected forward or reverse");
        // The fallback is 1, so a 7 can only come from the variable.
        EXPECT_EQ(settings.Number("SEED", 1), 7u) << "the good ones are read all the same";
        // The answer is the caller's fallback, neither the -1 nor a bound near it.
        EXPECT_EQ(settings.Number("TUNE_US", 200), 200u) << "a bad one is left out";
    }
}

// Between equal names the order given decides, unlike between different ones. The second value, x,
// would be refused if it stood alone, so the missing refusal shows that a repeat is not even
// checked.
TEST(SettingReader, OfANameSetTwiceOnlyTheFirstCounts) {
    const SettingValues settings(Environment{{"VKSIM_SEED", "5"}, {"VKSIM_SEED", "x"}});
    EXPECT_FALSE(settings.Refusal().has_value());
    // Neither the fallback 1 nor anything made of the second value.
    EXPECT_EQ(settings.Number("SEED", 1), 5u);
}

// Sets one variable of several kinds and reads each back through the lookup that suits it, with
// PATH among them to show that a foreign variable disturbs nothing. Readings may be negative but
// come back unsigned: -7 is 4294967296 - 7 = 4294967289, or 0xFFFFFFF9, and a caller has to turn
// it back into a signed number.
TEST(SettingReader, GoodValuesReadAsTheyWereMeant) {
    const SettingValues settings(Environment{
        {"PATH", "/usr/bin"},
        {"VKSIM_SCAN_LEVELS", "1000:255,0:0"},
        {"VKSIM_SCAN_NEVER", "7,3,7"},
        {"VKSIM_READING_SS", "88020000:-2147483648,88000000:-7"},
        {"VKSIM_CODEC_LIMIT", "4295000000"},
        {"VKSIM_CODEC_CHUNKS", "4096,0x80000000,0"},
        {"VKSIM_SETFREQ_FAIL_CALLS", "2-4,7"},
        {"VKSIM_RESULT_SetPower", "0x100"},
        {"VKSIM_IDTEXT", ""},
        {"VKSIM_SCAN_ORDER", "reverse"},
    });
    // Stops here if anything was refused, since a refused setting is left out and the lookups
    // below would then fail with misleading values. The message is evaluated only on failure, when
    // there is a refusal to dereference.
    ASSERT_FALSE(settings.Refusal().has_value()) << *settings.Refusal();

    // Given as slot 1000 before slot 0; the map is ordered by key, so the order in the text does
    // not matter.
    EXPECT_EQ(settings.NumberMap("SCAN_LEVELS"),
              (std::map<std::uint32_t, std::uint32_t>{{0, 0}, {1000, 255}}));
    // A list keeps both the order and the repeats of the text.
    EXPECT_EQ(settings.NumberList("SCAN_NEVER"), (std::vector<std::uint32_t>{7, 3, 7}));
    // The same setting read as a set: the second 7 falls away, which suits a caller that only asks
    // whether a slot is in it.
    EXPECT_EQ(settings.NumberSet("SCAN_NEVER"), (std::set<std::uint32_t>{3, 7}));
    // Signed values as their 32-bit two's complement.
    EXPECT_EQ(settings.NumberMap("READING_SS"),
              (std::map<std::uint32_t, std::uint32_t>{{88000000, 0xFFFFFFF9u},
                                                      {88020000, 0x80000000u}}));
    // Beyond 32 bits: cut to 32 it would read as 4295000000 - 4294967296 = 32704.
    EXPECT_EQ(settings.Number("CODEC_LIMIT", 0), 4295000000u);
    // Hex and decimal items may be mixed in one list, and a value with the top bit set stays a
    // large unsigned number. The closing 0 is an item like the others, not an end mark that is
    // dropped.
    EXPECT_EQ(settings.NumberList("CODEC_CHUNKS"),
              (std::vector<std::uint32_t>{4096, 0x80000000u, 0}));
    const sim::CallSet calls = settings.Calls("SETFREQ_FAIL_CALLS");
    // From 0 to 8, so that the neighbours of both items are asked too: 1 and 5 lie just outside
    // the range 2-4, whose two ends belong to it, and 6 and 8 on either side of 7.
    for (std::uint32_t call = 0; call <= 8; ++call) {
        EXPECT_EQ(calls.Contains(call), (call >= 2 && call <= 4) || call == 7) << call;
    }
    // Hex 0x100 is 256, whose lowest byte is 0, so a reader that kept only a byte would give 0
    // here.
    EXPECT_EQ(settings.OptionalNumber("RESULT_SetPower"), std::optional<std::uint64_t>(256));
    // Set to nothing is not the same as not set: the optional holds an empty string, whereas
    // JOURNAL below gives no string at all.
    EXPECT_EQ(settings.Text("IDTEXT"), std::optional<std::string>(""));
    EXPECT_EQ(settings.Text("SCAN_ORDER"), std::optional<std::string>("reverse"));

    // What is not set gives the fallback, or nothing.
    EXPECT_EQ(settings.Number("TUNE_US", 200), 200u);
    // Results are kept by entry point: the one set for SetPower does not answer for SetAGC. An
    // optional is needed here because 0 is a result that can be chosen, so no plain number could
    // mean "not set".
    EXPECT_FALSE(settings.OptionalNumber("RESULT_SetAGC").has_value());
    EXPECT_FALSE(settings.Text("JOURNAL").has_value());
    // A list that is not set is empty, so a caller can go through it without asking first.
    EXPECT_TRUE(settings.NumberList("GETSS_FAIL_FREQS").empty());
    // Likewise a set of calls that is not set contains no call, not even the first, the lowest
    // number the setting takes.
    EXPECT_FALSE(settings.Calls("GETSS_FAIL_CALLS").Contains(1));
}

}  // namespace
