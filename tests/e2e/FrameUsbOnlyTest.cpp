// The run frame under UsbOnly, around a work phase of the tests' own.
#include <gtest/gtest.h>

#include "Expectations.h"
#include "Harness.h"

namespace e2e {
namespace {

const std::string kRefused =
    "Detected receiver is not connected through USB and codec functions are not available";

TEST(FrameUsbOnly, RunsSetUpAndWorkPhaseOnUsbWithoutCodecCalls) {
    const Outcome outcome = RunProgram({.Program = "frameprobe"});
    ExpectOrderlyEnd(outcome);
    EXPECT_EQ(outcome.Lines, Concat({kSetUpDone, {"Work phase ran with handle 7"}, kClosed}));
    // The whole list is compared, so one codec call anywhere would fail the case. Names leaves out
    // the "@" events by default.
    EXPECT_EQ(Names(outcome.Calls),
              (std::vector<std::string>{"OpenRadioDevice", "GetInfo", "SetPower", "SetAtten", "SetAGC",
                                        "CloseRadioDevice"}));
}

TEST(FrameUsbOnly, RefusesAReceiverNotOnUsbAndClosesIt) {
    // The simulated close result decides just the last line: "1" expects kClosed, "0" expects
    // kCloseFailed. Even the failed close must end with exit code 0.
    for (const char* closeResult : {"1", "0"}) {
        const Outcome outcome = RunProgram(
            {.Program = "frameprobe",
             .Settings = {{"IDTEXT", "M7SERv1.4"}, {"RESULT_CloseRadioDevice", closeResult}}});
        ExpectOrderlyEnd(outcome);
        EXPECT_EQ(outcome.Lines,
                  Concat({{kRefused}, std::string(closeResult) == "1" ? kClosed : kCloseFailed}));
        // Nothing between GetInfo and the close: a refused receiver is neither powered nor set up.
        EXPECT_EQ(Names(outcome.Calls),
                  (std::vector<std::string>{"OpenRadioDevice", "GetInfo", "CloseRadioDevice"}));
    }
}

TEST(FrameUsbOnly, ALibraryThatFillsInNothingIsNotOnUsb) {
    // With no IDTEXT set here, the refusal has to come from the empty info alone.
    const Outcome outcome = RunProgram({.Program = "frameprobe", .Settings = {{"INFO", "empty"}}});
    ExpectOrderlyEnd(outcome);
    EXPECT_EQ(outcome.Lines, Concat({{kRefused}, kClosed}));
}

}  // namespace
}  // namespace e2e
