// stepsweep end to end: pipelined tuning against the simulated VK-Q250.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

#include "Expectations.h"
#include "FmBand.h"
#include "Harness.h"

namespace e2e {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

using stepsweep::FrequencyOf;
using stepsweep::kFirstFrequency;
using stepsweep::kLoopSteps;

// What the simulator answers when a scenario makes a pipelined call fail.
const std::string kNoLock = "4";

// Expected readings are computed for each frequency with the second argument held at 1, so a case
// needs only the frequency whose reading it wants, which may differ from the one on the label.
sim::FmReading Band(std::uint32_t frequency) { return sim::FmBandReading(frequency, 1); }

// The label is kept apart from the reading because after a failed hand-over the program prints one
// frequency with another's reading. The casts match each value to its %lu or %ld whatever the
// fixed-width types are, and make RawSS print as a number.
std::string ReadingLine(std::uint32_t label, const sim::FmReading& reading) {
    char line[128];
    std::snprintf(line, sizeof line, "%lu - SS=%ld   RawSS=%lu   AGC=%ld   RSSI=%ld",
                  static_cast<unsigned long>(label), static_cast<long>(reading.SS),
                  static_cast<unsigned long>(reading.RawSS), static_cast<long>(reading.AGC),
                  static_cast<long>(reading.RSSI));
    return line;
}

// Gives the call as Rendered shows it: 7 is the handle that OpenRadioDevice returns in
// kOpenAndInfo, and result is text so that a case can put in "4" or "256" as well as "0".
std::string SetCall(std::uint32_t frequency, int a3, int a4, const std::string& result) {
    return "SetFreqPipelined 7 " + std::to_string(frequency) + " " + std::to_string(a3) + " " +
           std::to_string(a4) + " -> " + result;
}

// The read takes no frequency, and its pointers appear only as "ptr". A reading collected for the
// wrong frequency therefore shows in the printed lines, not here.
std::string GetCall(const std::string& result) {
    return "GetSSPipelined 7 ptr ptr ptr ptr -> " + result;
}

// The work phase's lines and the pipeline calls of a scan in which every call
// succeeds, for a case to change where its scenario makes a difference. Step
// k is loop iteration k (0 to 999), step 1000 the final step; an entry set
// to "" is expected not to happen.
struct Expected {
    std::vector<std::string> Lines;
    std::vector<std::string> Calls;

    // The accessors index by position without a check, so a change must blank an entry, not erase
    // it, and can't use them once it has replaced a list with a shorter one.
    std::string& LineOf(std::size_t step) { return Lines[1 + step]; }
    std::string& SetCallOf(std::size_t step) { return Calls[1 + 2 * step]; }
    std::string& GetCallOf(std::size_t step) { return Calls[2 + 2 * step]; }
};

// Each step hands over the next frequency and then reads the current one: step 0 hands over
// 88020000 and prints 88000000, step 999 hands over 108000000 and prints 107980000. With the call
// before the loop that makes 2003 calls.
Expected WholeScan() {
    Expected expected;
    expected.Lines.push_back("First frequency successfully pipelined..");
    expected.Calls.push_back(SetCall(kFirstFrequency, 1, 20, "0"));
    for (std::size_t step = 0; step <= kLoopSteps; ++step) {
        // The final step gives 108000000 again, the frequency the last iteration gave.
        const std::uint32_t handedOver = FrequencyOf(std::min(step + 1, kLoopSteps));
        expected.Lines.push_back(ReadingLine(FrequencyOf(step), Band(FrequencyOf(step))));
        expected.Calls.push_back(SetCall(handedOver, 0, 3, "0"));
        expected.Calls.push_back(GetCall("0"));
    }
    return expected;
}

// Drops the blanked entries. This is done only when the lists are compared, since removing them
// earlier would shift the positions of all later steps.
std::vector<std::string> Kept(const std::vector<std::string>& entries) {
    std::vector<std::string> kept;
    for (const std::string& entry : entries) {
        if (!entry.empty()) kept.push_back(entry);
    }
    return kept;
}

// A SetFreqPipelined that fails in a step: no read follows it.
void PipeliningFails(Expected& expected, std::size_t step, const std::string& result,
                     const std::string& line) {
    // Only the result after the last arrow is replaced, so the frequency and the other arguments
    // stay as WholeScan set them. The line of the following step is left to the case, because the
    // tuner then still holds an earlier frequency.
    std::string& call = expected.SetCallOf(step);
    call = call.substr(0, call.rfind("-> ")) + "-> " + result;
    expected.GetCallOf(step) = "";
    expected.LineOf(step) = line;
}

// The step's hand-over keeps its success, so the next step reads the right frequency and its line
// needs no change.
void ReadFails(Expected& expected, std::size_t step, const std::string& result) {
    expected.GetCallOf(step) = GetCall(result);
    char line[64];
    std::snprintf(line, sizeof line, "Error while reading SS for %lu..",
                  static_cast<unsigned long>(FrequencyOf(step)));
    expected.LineOf(step) = line;
}

const std::vector<std::string> kOpenAndInfo = {"OpenRadioDevice 0 -> 7", "GetInfo 7 ptr 42 -> 1"};
const std::vector<std::string> kSetUpCalls = {"SetPower 7 1 -> 1", "SetAtten 7 0 -> 1",
                                              "SetAGC 7 3 -> 1"};
const std::vector<std::string> kCodecStart = {"CodecStart 7 null null -> 1"};
const std::vector<std::string> kCodecStop = {"CodecStop 7 -> 1"};
const std::vector<std::string> kCloseCall = {"CloseRadioDevice 7 -> 1"};

// An empty Change means that the whole scan is expected as it stands; the test checks for that,
// since calling an empty std::function throws.
struct Case {
    std::string Name;
    Settings Scenario;
    std::function<void(Expected&)> Change;
    bool OnUsb = true;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.Name; }

class StepSweep : public ::testing::TestWithParam<Case> {};

// Starts from the whole scan, lets the case change it, and puts the frame's lines and calls around
// the result. Lines and calls are each compared in full and in order, but not how the two
// interleave.
TEST_P(StepSweep, WritesALineForEveryFrequencyAndMakesThePipelineCalls) {
    const Case& c = GetParam();
    Settings scenario = {{"TUNE_US", "0"}};
    if (!c.OnUsb) scenario.push_back({"IDTEXT", "M7SERv1.4 VK-Q250"});
    scenario.insert(scenario.end(), c.Scenario.begin(), c.Scenario.end());
    const Outcome outcome = RunProgram({.Program = "stepsweep", .Settings = scenario});

    Expected expected = WholeScan();
    if (c.Change) c.Change(expected);
    const std::vector<std::string> none;
    ExpectOrderlyEnd(outcome);
    // Off USB the detection line is missing, and so are CodecStart and CodecStop below; the
    // set-up, the scan and the close stay the same.
    EXPECT_EQ(outcome.Lines,
              Concat({c.OnUsb ? kUsbDetected : none, kSetUpDone, Kept(expected.Lines), kClosed}));
    EXPECT_EQ(Rendered(outcome.Calls),
              Concat({kOpenAndInfo, kSetUpCalls, c.OnUsb ? kCodecStart : none, Kept(expected.Calls),
                      c.OnUsb ? kCodecStop : none, kCloseCall}));
}

const Case kCases[] = {
    {"EveryCallSucceeds", {}, {}},
    {"NotOnUsb", {}, {}, false},
    {"FirstCallFails",
     {{"SETFREQ_FAIL_CALLS", "1"}},
     [](Expected& expected) {
         // Both lists are replaced whole: after a failed first hand-over no step runs, and only
         // the frame's teardown follows.
         expected.Lines = {"Error while pipelining the first frequency.."};
         expected.Calls = {SetCall(kFirstFrequency, 1, 20, kNoLock)};
     }},
    // A result is a whole 32-bit value: nonzero with a zero low byte is failure.
    {"FirstCallFailsWithAnyNonzeroResult",
     {{"RESULT_SetFreqPipelined", "0x100"}},
     [](Expected& expected) {
         expected.Lines = {"Error while pipelining the first frequency.."};
         expected.Calls = {SetCall(kFirstFrequency, 1, 20, "256")};
     }},
    // 89980000 gets no line; the reading collected next, still that of
    // 89980000 in the tuner, is labelled with the frequency that failed.
    {"PipeliningFailsMidway",
     {{"SETFREQ_FAIL_FREQS", "90000000"}},
     [](Expected& expected) {
         // Step 99 prints 89980000 and hands over 90000000 (88000000 + 100 * 20000), so the
         // failure of that hand-over costs step 99 its read and its line.
         PipeliningFails(expected, 99, kNoLock, "Error while pipelining 90000000..");
         expected.LineOf(100) = ReadingLine(90000000, Band(89980000));
     }},
    {"LastIterationFailsToPipelineTheFinalFrequency",
     {{"SETFREQ_FAIL_CALLS", "1001"}},
     [](Expected& expected) {
         // Call 1 comes before the loop, so call n is the hand-over of step n - 2: 1001 belongs to
         // step 999, and 1002 in a later case to the final step.
         PipeliningFails(expected, 999, kNoLock, "Error while pipelining 108000000..");
         expected.LineOf(1000) = ReadingLine(108000000, Band(107980000));
     }},
    // Calls 2 to 4 are the hand-overs of steps 0 to 2; step 3 reads what the
    // tuner still holds, the first frequency.
    {"ARangeOfCallsFails",
     {{"SETFREQ_FAIL_CALLS", "2-4"}},
     [](Expected& expected) {
         for (std::size_t step = 0; step < 3; ++step) {
             PipeliningFails(expected, step, kNoLock,
                             "Error while pipelining " + std::to_string(FrequencyOf(step + 1)) + "..");
         }
         expected.LineOf(3) = ReadingLine(FrequencyOf(3), Band(kFirstFrequency));
     }},
    {"ReadsFailInTheLoop",
     {{"GETSS_FAIL_CALLS", "1"}, {"GETSS_FAIL_FREQS", "95000000"}},
     [](Expected& expected) {
         // The first read is that of step 0, and 95000000 is the frequency of step 350: 88000000 +
         // 350 * 20000.
         ReadFails(expected, 0, kNoLock);
         ReadFails(expected, 350, kNoLock);
     }},
    {"EveryReadFailsWithAnyNonzeroResult",
     {{"RESULT_GetSSPipelined", "0x100"}},
     [](Expected& expected) {
         // Failed reads don't end the scan: all 1001 steps still make both calls and print an
         // error line each.
         for (std::size_t step = 0; step <= kLoopSteps; ++step) ReadFails(expected, step, "256");
     }},
    {"FinalRepipeliningFails",
     {{"SETFREQ_FAIL_CALLS", "1002"}},
     [](Expected& expected) {
         PipeliningFails(expected, 1000, kNoLock, "Error while re-pipelining 108000000..");
     }},
    {"FinalReadFails",
     {{"GETSS_FAIL_CALLS", "1001"}},
     [](Expected& expected) { ReadFails(expected, 1000, kNoLock); }},
    {"RawSS255AndNegativeValues",
     {{"READING_RAWSS", "88000000:255,108000000:255"},
      {"READING_SS", "88020000:-2147483648"},
      {"READING_AGC", "88020000:-7"},
      {"READING_RSSI", "88020000:-1,108000000:-120"}},
     [](Expected& expected) {
         sim::FmReading first = Band(88000000);
         first.RawSS = 255;
         expected.LineOf(0) = ReadingLine(88000000, first);
         sim::FmReading second = Band(88020000);
         // The smallest 32-bit value is built by subtraction because 2147483648 itself doesn't fit
         // in a 32-bit int.
         second.SS = -2147483647 - 1;
         second.AGC = -7;
         second.RSSI = -1;
         expected.LineOf(1) = ReadingLine(88020000, second);
         sim::FmReading last = Band(108000000);
         last.RawSS = 255;
         last.RSSI = -120;
         expected.LineOf(1000) = ReadingLine(108000000, last);
     }},
};

// GoogleTest makes each test's name from Name, which must therefore be unique in the table and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StepSweep, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return test.param.Name; });

// The frame under stepsweep's profile: the VK-Q250's library, model and entry points.
struct FrameCase {
    std::string Name;
    std::string Library;
    Settings Scenario;
    std::vector<std::string> Lines;
    std::vector<std::string> Calls;
};

std::ostream& operator<<(std::ostream& out, const FrameCase& c) { return out << c.Name; }

class StepSweepFrame : public ::testing::TestWithParam<FrameCase> {};

// Both lists are compared whole, so a teardown line or call after the early end fails the test:
// when the open fails, no CloseRadioDevice may follow.
TEST_P(StepSweepFrame, EndsEarlyWithItsLine) {
    const FrameCase& c = GetParam();
    const Outcome outcome =
        RunProgram({.Program = "stepsweep", .Library = c.Library, .Settings = c.Scenario});
    ExpectOrderlyEnd(outcome);
    EXPECT_EQ(outcome.Lines, c.Lines);
    EXPECT_EQ(Rendered(outcome.Calls), c.Calls);
}

// Must stay above kFrameCases, which copies it during initialization; objects in one file are
// initialized in the order of their definitions.
const std::vector<std::string> kMissingEntryPoint = {
    "Not all needed API function not found. Please update the VK-Q250 software!"};

const FrameCase kFrameCases[] = {
    {"NoLibrary", "", {}, {"VKQ250API.DLL not found !"}, {}},
    {"LibraryWithoutGetSSPipelined", "no-getsspipelined", {}, kMissingEntryPoint, {}},
    {"LibraryWithoutSetFreqPipelined", "no-setfreqpipelined", {}, kMissingEntryPoint, {}},
    {"OpenFails",
     kDefaultLibrary,
     {{"RESULT_OpenRadioDevice", "0"}},
     {"No VK-Q250 device could be opened !"},
     {"OpenRadioDevice 0 -> 0"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, StepSweepFrame, ::testing::ValuesIn(kFrameCases),
                         [](const auto& test) { return test.param.Name; });

// The line the program owes for a reading the journal shows: "@Reading
// <frequency> SS=.. RawSS=.. RSSI=.. AGC=..".
std::string LineOfReading(const JournalEntry& event) {
    // Values are looked up by name because the journal puts RSSI before AGC and the printed line
    // puts AGC first. A name that is absent would read as 0.
    std::map<std::string, long> values;
    for (std::size_t i = 1; i < event.Arguments.size(); ++i) {
        const std::string& argument = event.Arguments[i];
        const auto equals = argument.find('=');
        values[argument.substr(0, equals)] = std::stol(argument.substr(equals + 1));
    }
    // The values go in by position, RSSI before AGC. The casts are needed because braces don't
    // allow a long to be narrowed implicitly.
    const sim::FmReading reading{
        static_cast<std::int32_t>(values["SS"]), static_cast<std::uint8_t>(values["RawSS"]),
        static_cast<std::int32_t>(values["RSSI"]), static_cast<std::int32_t>(values["AGC"])};
    return ReadingLine(static_cast<std::uint32_t>(std::stoul(event.Arguments.at(0))), reading);
}

// The expected lines are built from what the simulator journals as measured, so a label that runs
// one step ahead of or behind its reading shows as a difference.
TEST(StepSweepPipeline, EveryReadingCarriesTheLabelOfTheFrequencyMeasured) {
    // Default settings: each call takes the simulated tuner's time.
    const Outcome outcome = RunProgram({.Program = "stepsweep"});
    ExpectOrderlyEnd(outcome);

    std::vector<std::string> measured;
    for (const JournalEntry& event : CallsNamed(outcome.Calls, "@Reading")) {
        measured.push_back(LineOfReading(event));
    }
    // Has to stop the test on a mismatch, since front() below needs at least one reading.
    ASSERT_EQ(measured.size(), kLoopSteps + 1);
    EXPECT_EQ(measured.front().rfind("88000000 - ", 0), 0u) << measured.front();
    EXPECT_EQ(outcome.Lines, Concat({kUsbDetected,
                                     kSetUpDone,
                                     {"First frequency successfully pipelined.."},
                                     measured,
                                     kClosed}));
    // 2003 calls of 200 microseconds each.
    EXPECT_GE(outcome.Elapsed, std::chrono::microseconds(2003 * 200));
}

TEST(StepSweepPipeline, TheScanAddsNoDelayOfItsOwn) {
    // With an instant tuner, a pause of 10 ms per step would take ten seconds.
    const Outcome outcome = RunProgram({.Program = "stepsweep", .Settings = {{"TUNE_US", "0"}}});
    ExpectOrderlyEnd(outcome);
    // The terms follow the order of output: USB detection, set-up, first hand-over, the 1001 steps
    // and the close, 1007 lines in all. A scan cut short can't pass as a fast one.
    EXPECT_EQ(outcome.Lines.size(), 1u + 3 + 1 + 1001 + 1);
    // Spread over 1001 steps, the bound allows about 4 ms a step, start and teardown included; a
    // shorter pause would go unnoticed.
    EXPECT_LT(outcome.Elapsed, std::chrono::seconds(4));
}

}  // namespace
}  // namespace e2e
