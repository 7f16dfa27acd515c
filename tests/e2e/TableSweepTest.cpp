// tablesweep end to end, and through it the run frame under BracketWithCodec.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "Expectations.h"
#include "Harness.h"
#include "MediumWaveBand.h"

namespace e2e {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// The casts give %lu the type it needs, since std::uint32_t is not unsigned long on every
// platform. Two ten-digit numbers and the text around them come to 31 characters, so snprintf cuts
// nothing off in 64 bytes.
std::string LevelLine(std::uint32_t frequency, std::uint32_t level) {
    char line[64];
    std::snprintf(line, sizeof line, "Freq: %lu\tRAW:%lu", static_cast<unsigned long>(frequency),
                  static_cast<unsigned long>(level));
    return line;
}

// The 1001 level lines of the simulated band, with chosen levels in place.
std::vector<std::string> LevelLines(const std::map<std::uint32_t, std::uint32_t>& chosen = {},
                                    std::uint32_t slots = 1001) {
    // Slot i stands for 600000 + 200 * i Hz: slot 0 is 600000 Hz, slot 500 is 700000 Hz and slot
    // 1000, the last by default, is 800000 Hz. A smaller slots gives the lines of a scan that
    // stopped early: LevelLines({}, 500) ends with 699800 Hz.
    std::vector<std::string> lines;
    for (std::uint32_t index = 0; index < slots; ++index) {
        const std::uint32_t frequency = 600000 + 200 * index;
        // The keys of chosen are slot indexes, not frequencies, so {500, 0} sets the line for
        // 700000 Hz. A slot without an entry takes the simulated band's level for its frequency,
        // and an entry at or past slots has no effect.
        const auto level = chosen.find(index);
        lines.push_back(LevelLine(frequency, level != chosen.end() ? level->second
                                                                   : sim::MediumWaveLevel(frequency, 1)));
    }
    return lines;
}

// Expected once BlockScan has succeeded, before the first level: StopBlockScanFails has these
// lines, BlockScanFailsToStart has not.
const std::vector<std::string> kScanStarted = {"The block scanning started..", "Scanned data:"};
const std::vector<std::string> kScanStopped = {"Block scanning is stopped"};
// Expected when the library lacks BlockScan, StopBlockScan or GetInfo. Those cases expect no calls
// at all, so the program has to look for these entry points before it opens the receiver.
const std::vector<std::string> kMissingEntryPoint = {
    "Not all needed API function not found. Please update the VK-Q210 software!"};
// The same line stands for an OpenRadioDevice that returns 0 and for a library without that entry
// point. The expected calls tell the two apart: one failed call against none.
const std::vector<std::string> kNotOpened = {"No VK-Q210 device could be opened !"};

std::vector<std::string> WholeScan() { return Concat({kScanStarted, LevelLines(), kScanStopped}); }

// The 7 that OpenRadioDevice returns is the handle that the later calls must pass on, and 42 is
// the Size of the record handed to GetInfo.
const std::vector<std::string> kOpenAndInfo = {"OpenRadioDevice 0 -> 7", "GetInfo 7 ptr 42 -> 1"};
// A step that fails must not keep the next from being tried, nor the scan from running:
// AllSetUpStepsFail expects these three calls with result 0 and a whole scan after them.
const std::vector<std::string> kSetUpCalls = {"SetPower 7 1 -> 1", "SetAtten 7 0 -> 1", "SetAGC 7 3 -> 1"};
// The 1001 is the number of slots in the table and has to agree with the default of LevelLines.
const std::vector<std::string> kScanCalls = {"BlockScan 7 ptr 1001 256 1000000 0 0 -> 1",
                                             "StopBlockScan 7 -> 1"};
// Expected for a receiver on USB alone, before the scan begins; NotOnUsb and GetInfoFails have
// neither this call nor its CodecStop.
const std::vector<std::string> kCodecStart = {"CodecStart 7 null null -> 1"};
// Expected after the scan even where CodecStart returned 0 or BlockScan failed to start, so the
// stop doesn't depend on either result.
const std::vector<std::string> kCodecStop = {"CodecStop 7 -> 1"};
const std::vector<std::string> kCloseCall = {"CloseRadioDevice 7 -> 1"};

struct Case {
    std::string Name;
    // The library fixture to run against; an empty name runs the program without a library, as in
    // NoLibrary.
    std::string Library;
    Settings Scenario;
    std::vector<std::string> Lines;
    std::vector<std::string> Calls;
};

// GoogleTest prints the parameter of a failing case through this operator and would otherwise show
// the struct's raw bytes. It has to stay in the namespace of Case to be found.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.Name; }

class TableSweep : public ::testing::TestWithParam<Case> {};

TEST_P(TableSweep, WritesTheLinesAndMakesTheCalls) {
    const Case& c = GetParam();
    Settings scenario = {{"SCAN_SLOT_US", "0"}};
    // The case's settings go after the default, so a case with a pace of its own, such as
    // FilledInReverse, passes SCAN_SLOT_US twice, first 0 and then 100.
    scenario.insert(scenario.end(), c.Scenario.begin(), c.Scenario.end());
    const Outcome outcome = RunProgram({.Program = "tablesweep", .Library = c.Library, .Settings = scenario});

    ExpectOrderlyEnd(outcome);
    // Whole lists are compared, here and for the calls, so a line too many, one missing or two in
    // the wrong order fails the case.
    EXPECT_EQ(outcome.Lines, c.Lines);
    EXPECT_EQ(Rendered(outcome.Calls), c.Calls);
}

// The rows copy the constants above and call WholeScan while the program is still starting up.
// Such constants are initialised in the order they are defined in the file, so this table has to
// stay below those it uses.
const Case kCases[] = {
    {"EverythingSucceedsOnUsb", kDefaultLibrary, {},
     Concat({kUsbDetected, kSetUpDone, WholeScan(), kClosed}),
     Concat({kOpenAndInfo, kSetUpCalls, kCodecStart, kScanCalls, kCodecStop, kCloseCall})},
    {"NoLibrary", "", {}, {"VKQ210API.DLL not found !"}, {}},
    {"LibraryWithoutStopBlockScan", "no-stopblockscan", {}, kMissingEntryPoint, {}},
    {"LibraryWithoutBlockScan", "no-blockscan", {}, kMissingEntryPoint, {}},
    {"LibraryWithoutGetInfo", "no-getinfo", {}, kMissingEntryPoint, {}},
    {"OpenFails", kDefaultLibrary, {{"RESULT_OpenRadioDevice", "0"}}, kNotOpened,
     {"OpenRadioDevice 0 -> 0"}},
    {"LibraryWithoutOpenRadioDevice", "no-open", {}, kNotOpened, {}},
    {"NotOnUsb", kDefaultLibrary, {{"IDTEXT", "M7SERv1.4 VK-Q210"}},
     Concat({kSetUpDone, WholeScan(), kClosed}),
     Concat({kOpenAndInfo, kSetUpCalls, kScanCalls, kCloseCall})},
    {"AllSetUpStepsFail", kDefaultLibrary,
     {{"RESULT_SetPower", "0"}, {"RESULT_SetAtten", "0"}, {"RESULT_SetAGC", "0"}},
     Concat({kUsbDetected, kSetUpFailed, WholeScan(), kClosed}),
     Concat({kOpenAndInfo, {"SetPower 7 1 -> 0", "SetAtten 7 0 -> 0", "SetAGC 7 3 -> 0"}, kCodecStart,
             kScanCalls, kCodecStop, kCloseCall})},
    // A result is a whole 32-bit value: nonzero with a zero low byte is success.
    {"ResultsAreWholeValues", kDefaultLibrary, {{"RESULT_SetPower", "0x100"}},
     Concat({kUsbDetected, kSetUpDone, WholeScan(), kClosed}),
     Concat({kOpenAndInfo, {"SetPower 7 1 -> 256", "SetAtten 7 0 -> 1", "SetAGC 7 3 -> 1"}, kCodecStart,
             kScanCalls, kCodecStop, kCloseCall})},
    {"LibraryWithoutSetUpEntryPoints", "no-setup", {},
     Concat({kUsbDetected, kSetUpFailed, WholeScan(), kClosed}),
     Concat({kOpenAndInfo, kCodecStart, kScanCalls, kCodecStop, kCloseCall})},
    // A GetInfo that fails fills in nothing: the zeroed record is not on USB.
    {"GetInfoFails", kDefaultLibrary, {{"RESULT_GetInfo", "0"}},
     Concat({kSetUpDone, WholeScan(), kClosed}),
     Concat({{"OpenRadioDevice 0 -> 7", "GetInfo 7 ptr 42 -> 0"}, kSetUpCalls, kScanCalls, kCloseCall})},
    {"CloseFails", kDefaultLibrary, {{"RESULT_CloseRadioDevice", "0"}},
     Concat({kUsbDetected, kSetUpDone, WholeScan(), kCloseFailed}),
     Concat({kOpenAndInfo, kSetUpCalls, kCodecStart, kScanCalls, kCodecStop, {"CloseRadioDevice 7 -> 0"}})},
    {"LibraryWithoutCloseRadioDevice", "no-close", {},
     Concat({kUsbDetected, kSetUpDone, WholeScan(), kCloseFailed}),
     Concat({kOpenAndInfo, kSetUpCalls, kCodecStart, kScanCalls, kCodecStop})},
    {"CodecStartReturnsZero", kDefaultLibrary, {{"RESULT_CodecStart", "0"}},
     Concat({kUsbDetected, kSetUpDone, WholeScan(), kClosed}),
     Concat({kOpenAndInfo, kSetUpCalls, {"CodecStart 7 null null -> 0"}, kScanCalls, kCodecStop, kCloseCall})},
    {"LibraryWithoutCodec", "no-codec", {},
     Concat({kUsbDetected, kSetUpDone, WholeScan(), kClosed}),
     Concat({kOpenAndInfo, kSetUpCalls, kScanCalls, kCloseCall})},
    {"BlockScanFailsToStart", kDefaultLibrary, {{"RESULT_BlockScan", "0"}},
     Concat({kUsbDetected, kSetUpDone, {"The block scanning failed to start"}, kClosed}),
     Concat({kOpenAndInfo, kSetUpCalls, kCodecStart, {"BlockScan 7 ptr 1001 256 1000000 0 0 -> 0"},
             kCodecStop, kCloseCall})},
    {"StopBlockScanFails", kDefaultLibrary, {{"RESULT_StopBlockScan", "0"}},
     Concat({kUsbDetected, kSetUpDone, kScanStarted, LevelLines(), {"Block scanning couldn't stop"}, kClosed}),
     Concat({kOpenAndInfo, kSetUpCalls, kCodecStart,
             {"BlockScan 7 ptr 1001 256 1000000 0 0 -> 1", "StopBlockScan 7 -> 0"}, kCodecStop, kCloseCall})},
    // Later slots measured first still print in table order, each with its own level.
    {"FilledInReverse", kDefaultLibrary, {{"SCAN_ORDER", "reverse"}, {"SCAN_SLOT_US", "100"}},
     Concat({kUsbDetected, kSetUpDone, WholeScan(), kClosed}),
     Concat({kOpenAndInfo, kSetUpCalls, kCodecStart, kScanCalls, kCodecStop, kCloseCall})},
    {"LevelsZeroAnd255AreMeasured", kDefaultLibrary, {{"SCAN_LEVELS", "0:0,1:255,500:0,1000:255"}},
     Concat({kUsbDetected, kSetUpDone, kScanStarted, LevelLines({{0, 0}, {1, 255}, {500, 0}, {1000, 255}}),
             kScanStopped, kClosed}),
     Concat({kOpenAndInfo, kSetUpCalls, kCodecStart, kScanCalls, kCodecStop, kCloseCall})},
    // 256, the top bit and all bits set are still pending: the lines wait for
    // the levels that come after them.
    {"ValuesAbove255StayPending", kDefaultLibrary,
     {{"SCAN_TRANSIENT", "3:256,4:0x80000000,5:0xFFFFFFFF"}, {"SCAN_SLOT_US", "200"}},
     Concat({kUsbDetected, kSetUpDone, WholeScan(), kClosed}),
     Concat({kOpenAndInfo, kSetUpCalls, kCodecStart, kScanCalls, kCodecStop, kCloseCall})},
};

// GoogleTest builds each test's name from Name, which must therefore be unique in the table and
// hold nothing but letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, TableSweep, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return test.param.Name; });

// The IdText decides USB: exactly "M7USBv" in the first six bytes.
struct UsbCase {
    std::string Name;
    Settings Scenario;
    // Drives three expectations at once: the first output line, the number of codec calls and the
    // total number of lines.
    bool OnUsb;
};

std::ostream& operator<<(std::ostream& out, const UsbCase& c) { return out << c.Name; }

class UsbCheck : public ::testing::TestWithParam<UsbCase> {};

TEST_P(UsbCheck, DecidesTheAnnouncementAndTheCodecBracket) {
    const UsbCase& c = GetParam();
    Settings scenario = {{"SCAN_SLOT_US", "0"}};
    scenario.insert(scenario.end(), c.Scenario.begin(), c.Scenario.end());
    const Outcome outcome = RunProgram({.Program = "tablesweep", .Settings = scenario});

    ExpectOrderlyEnd(outcome);
    // front() and back() on an empty vector are undefined, so the test has to stop here when the
    // program wrote nothing.
    ASSERT_FALSE(outcome.Lines.empty());
    // Comparing the two truth values checks both directions: the line must be there on USB and
    // must be absent otherwise.
    EXPECT_EQ(outcome.Lines.front() == "USB receiver detected", c.OnUsb);
    const auto names = Names(outcome.Calls);
    EXPECT_EQ(std::count(names.begin(), names.end(), "CodecStart"), c.OnUsb ? 1 : 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "CodecStop"), c.OnUsb ? 1 : 0);
    EXPECT_EQ(outcome.Lines.back(), "The device is closed properly");
    // The announcement if on USB, three set-up lines, two to start the scan, 1001 levels, one to
    // stop and one to close: 1009 lines on USB, 1008 otherwise. The unsigned literals keep the sum
    // of the same signedness as size().
    EXPECT_EQ(outcome.Lines.size(), (c.OnUsb ? 1u : 0u) + 3 + 2 + 1001 + 1 + 1);
}

// The two true rows show that bytes after the sixth don't count. The near misses each break the
// comparison at one place, by the case of a letter, another letter or a missing sixth character.
const UsbCase kUsbCases[] = {
    {"ExactlyTheSixCharacters", {{"IDTEXT", "M7USBv"}}, true},
    {"AnythingAfterTheSixth", {{"IDTEXT", "M7USBvX 9.9"}}, true},
    {"UpperCaseSixth", {{"IDTEXT", "M7USBV1.4"}}, false},
    {"LowerCaseFirst", {{"IDTEXT", "m7USBv1.4"}}, false},
    {"DifferentFifth", {{"IDTEXT", "M7USCv1.4"}}, false},
    {"OnlyFiveCharacters", {{"IDTEXT", "M7USB"}}, false},
    {"Empty", {{"IDTEXT", ""}}, false},
    // A library that fills in nothing: the record was zeroed before GetInfo.
    {"NothingFilledIn", {{"INFO", "empty"}}, false},
};

INSTANTIATE_TEST_SUITE_P(IdTexts, UsbCheck, ::testing::ValuesIn(kUsbCases),
                         [](const auto& test) { return test.param.Name; });

TEST(TableSweepTiming, SlotsAlreadyMeasuredCostNoSleep) {
    // With the library far ahead, 1001 sleeps of 10 ms would take ten seconds.
    const Outcome outcome = RunProgram({.Program = "tablesweep", .Settings = {{"SCAN_SLOT_US", "0"}}});
    ExpectOrderlyEnd(outcome);
    EXPECT_EQ(outcome.Lines.size(), 1u + 3 + 2 + 1001 + 1 + 1);
    // Four seconds leave room for starting the program and still lie well below the ten that a
    // sleep for each slot would add.
    EXPECT_LT(outcome.Elapsed, std::chrono::seconds(4));
}

TEST(TableSweepTiming, DefaultScanTakesAboutASecond) {
    const Outcome outcome = RunProgram({.Program = "tablesweep"});
    ExpectOrderlyEnd(outcome);
    EXPECT_EQ(outcome.Lines, Concat({kUsbDetected, kSetUpDone, WholeScan(), kClosed}));
    // A program that printed without waiting for the levels would finish sooner than this.
    EXPECT_GE(outcome.Elapsed, std::chrono::milliseconds(900));
    // One sleep of 10 ms for each of the 1001 slots would already take longer than this, so the
    // limit also catches waiting that doesn't keep up with the scan.
    EXPECT_LT(outcome.Elapsed, std::chrono::seconds(8));
}

// The patience: ten seconds without a new level anywhere in the table give
// the scan up, and the teardown follows as after a whole scan; a level
// anywhere starts the ten seconds afresh, so that a slow scan, or one that
// comes in bursts, is waited for however long it takes in all.
struct PatienceCase {
    std::string Name;
    Settings Scenario;
    std::vector<std::string> Lines;
    // A lower bound on the whole run. The only upper bound is the Timeout given to RunProgram.
    std::chrono::seconds AtLeast;
};

std::ostream& operator<<(std::ostream& out, const PatienceCase& c) { return out << c.Name; }

class TableSweepPatience : public ::testing::TestWithParam<PatienceCase> {};

TEST_P(TableSweepPatience, GivesUpOnlyAfterTenSecondsWithoutALevel) {
    const PatienceCase& c = GetParam();
    // No default pace is put in front here, because each case sets its own SCAN_SLOT_US. The 90
    // seconds must stay well above the longest case, which needs some 26.
    const Outcome outcome =
        RunProgram({.Program = "tablesweep", .Settings = c.Scenario, .Timeout = std::chrono::seconds(90)});

    ExpectOrderlyEnd(outcome);
    EXPECT_EQ(outcome.Lines, c.Lines);
    // The calls up to the set-up are left to the cases of TableSweep. From CodecStart on, the list
    // is the same whether the scan was finished or given up, which shows that giving up skips no
    // part of the teardown.
    EXPECT_EQ(NamesFrom(outcome.Calls, "CodecStart"),
              (std::vector<std::string>{"CodecStart", "BlockScan", "StopBlockScan", "CodecStop",
                                        "CloseRadioDevice"}));
    EXPECT_GE(outcome.Elapsed, c.AtLeast);
}

// Three stretches of 300 slots that first get a value still pending (256)
// and their levels only after the pass: three silences of about 4 s each,
// 12 s in all, with levels between them; the table is full after some 26 s.
Settings InBursts() {
    // Slot 0 is among the pending ones, and the pass over 1001 slots at 13.5 ms takes about 13.5
    // s. A patience that watched just the slot to be printed next would run out there, although
    // levels arrive elsewhere in the table.
    std::string transient;
    // Both ends are inclusive, so 0 to 299 is 300 slots. The first pair has to name its type,
    // since the compiler can't deduce the list's type from bare braces; the other two convert to
    // it.
    for (const auto& [first, last] : {std::pair{0, 299}, {350, 649}, {700, 999}}) {
        for (int slot = first; slot <= last; ++slot) {
            // Builds "0:256,1:256,..." with a comma before each entry but the first.
            transient += (transient.empty() ? "" : ",") + std::to_string(slot) + ":256";
        }
    }
    // At 13500 microseconds a slot, a stretch of 300 takes 4.05 s, which stays below the ten
    // seconds on its own, while the three together, 12.15 s, exceed them.
    return {{"SCAN_SLOT_US", "13500"}, {"SCAN_TRANSIENT", transient}};
}

// In the first row slot 500 is 700000 Hz, the frequency in the message. The lines end with slot
// 499, although the later slots do get their levels, because the table is printed in order.
const PatienceCase kPatienceCases[] = {
    {"ASlotNeverMeasuredIsGivenUpAfterTenSeconds",
     {{"SCAN_SLOT_US", "0"}, {"SCAN_NEVER", "500"}},
     Concat({kUsbDetected, kSetUpDone, kScanStarted, LevelLines({}, 500),
             {"No level arrived for 700000 Hz within 10 seconds; the block scan is given up"}, kScanStopped,
             kClosed}),
     std::chrono::seconds(10)},
    // Measured last to first at 11 ms a slot, slot 0 comes after 11 s.
    {"ASlowScanInAnotherOrderIsWaitedFor",
     {{"SCAN_ORDER", "reverse"}, {"SCAN_SLOT_US", "11000"}},
     Concat({kUsbDetected, kSetUpDone, WholeScan(), kClosed}),
     std::chrono::seconds(11)},
    {"AScanInBurstsIsWaitedFor", InBursts(), Concat({kUsbDetected, kSetUpDone, WholeScan(), kClosed}),
     std::chrono::seconds(12)},
};

INSTANTIATE_TEST_SUITE_P(Scans, TableSweepPatience, ::testing::ValuesIn(kPatienceCases),
                         [](const auto& test) { return test.param.Name; });

}  // namespace
}  // namespace e2e
