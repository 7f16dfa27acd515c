// The simulated pipeline on its own: what a program cannot show, such as a
// read before anything was handed over, a wrong handle, or a reopened receiver.
#include <gtest/gtest.h>

#include "FmBand.h"
#include "ReceiverApi.h"

extern "C" {
RadioHandle RADIO_CALL OpenRadioDevice(std::uint32_t selector);
std::uint32_t RADIO_CALL CloseRadioDevice(RadioHandle handle);
std::int32_t RADIO_CALL SetFreqPipelined(RadioHandle handle, std::uint32_t frequency,
                                         std::int32_t a3, std::int32_t a4);
// Hands out its reading through four pointers in the order ss, rawSS, rssi, agc. A result of 0
// means the fields were written, the reverse of OpenRadioDevice, whose 0 means failure.
std::int32_t RADIO_CALL GetSSPipelined(RadioHandle handle, std::int32_t* ss, std::uint8_t* rawSS,
                                       std::int32_t* rssi, std::int32_t* agc);
}

namespace {

// A reading with a guard byte behind RawSS, all filled with a mark first.
struct Fields {
    std::int32_t SS = -99;
    std::uint8_t RawSS[2] = {0xAA, 0xAA};
    std::int32_t RSSI = -99;
    std::int32_t AGC = -99;
};

// Passes the address of the first RawSS byte, so a write wider than one byte would land in the
// guard byte that ExpectReadingOf checks.
std::int32_t Read(RadioHandle handle, Fields& fields) {
    return GetSSPipelined(handle, &fields.SS, &fields.RawSS[0], &fields.RSSI, &fields.AGC);
}

void ExpectReadingOf(const Fields& fields, std::uint32_t frequency) {
    const sim::FmReading band = sim::FmBandReading(frequency, 1);
    EXPECT_EQ(fields.SS, band.SS) << frequency;
    EXPECT_EQ(fields.RawSS[0], band.RawSS) << frequency;
    EXPECT_EQ(fields.RSSI, band.RSSI) << frequency;
    EXPECT_EQ(fields.AGC, band.AGC) << frequency;
    EXPECT_EQ(fields.RawSS[1], 0xAA) << "one byte only goes through the RawSS pointer";
}

// Only meaningful for fields that no successful Read has filled, since it compares with the
// initial marks.
void ExpectUntouched(const Fields& fields) {
    EXPECT_EQ(fields.SS, -99);
    EXPECT_EQ(fields.RawSS[0], 0xAA);
    EXPECT_EQ(fields.RSSI, -99);
    EXPECT_EQ(fields.AGC, -99);
}

class SimulatedPipeline : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, so no test goes on with handle 0.
    void SetUp() override { ASSERT_NE(handle_ = OpenRadioDevice(0), 0u); }
    void TearDown() override { CloseRadioDevice(handle_); }
    RadioHandle handle_ = 0;
};

TEST_F(SimulatedPipeline, DeliversTheFrequencyHandedOverBeforeTheLatest) {
    Fields fields;
    EXPECT_NE(Read(handle_, fields), 0) << "nothing handed over yet";
    ASSERT_EQ(SetFreqPipelined(handle_, 88000000, 1, 20), 0);
    EXPECT_NE(Read(handle_, fields), 0) << "the only frequency is still settling";
    ExpectUntouched(fields);

    ASSERT_EQ(SetFreqPipelined(handle_, 95900000, 0, 3), 0);
    ASSERT_EQ(Read(handle_, fields), 0);
    ExpectReadingOf(fields, 88000000);
    // The same frequency again only pushes the first 95900000 out of settling, so that the next
    // read can answer for it.
    ASSERT_EQ(SetFreqPipelined(handle_, 95900000, 0, 3), 0);
    ASSERT_EQ(Read(handle_, fields), 0);
    ExpectReadingOf(fields, 95900000);

    // A fresh pipeline forgets what it held.
    ASSERT_EQ(SetFreqPipelined(handle_, 100500000, 1, 20), 0);
    // The 1 as third argument is what starts afresh. With 0 there, this read would have answered
    // for 95900000.
    EXPECT_NE(Read(handle_, fields), 0);
}

TEST_F(SimulatedPipeline, AWrongHandleOrAMissingFieldFailsAndChangesNothing) {
    Fields fields;
    ASSERT_EQ(SetFreqPipelined(handle_, 88000000, 1, 20), 0);
    EXPECT_NE(SetFreqPipelined(handle_ + 1, 90000000, 0, 3), 0);
    EXPECT_NE(SetFreqPipelined(0, 90000000, 0, 3), 0);
    // Had either refused call taken 90000000 in, this hand-over would make 90000000 the one before
    // the latest, and the final read would answer for it instead of 88000000.
    ASSERT_EQ(SetFreqPipelined(handle_, 88020000, 0, 3), 0);

    EXPECT_NE(Read(handle_ + 1, fields), 0);
    EXPECT_NE(GetSSPipelined(handle_, &fields.SS, nullptr, &fields.RSSI, &fields.AGC), 0);
    ExpectUntouched(fields);
    // The calls that failed left the pipeline as it was.
    ASSERT_EQ(Read(handle_, fields), 0);
    ExpectReadingOf(fields, 88000000);
}

TEST_F(SimulatedPipeline, ClosingTheReceiverEmptiesThePipeline) {
    Fields fields;
    ASSERT_EQ(SetFreqPipelined(handle_, 88000000, 1, 20), 0);
    ASSERT_EQ(SetFreqPipelined(handle_, 88020000, 0, 3), 0);
    // With two frequencies handed over, a read would succeed by now, so the failure below comes
    // from closing alone.
    ASSERT_NE(CloseRadioDevice(handle_), 0u);
    EXPECT_NE(Read(handle_, fields), 0) << "no open receiver";

    // Stored in handle_ again because TearDown closes whatever that holds.
    ASSERT_NE(handle_ = OpenRadioDevice(0), 0u);
    EXPECT_NE(Read(handle_, fields), 0) << "the reopened receiver starts empty";
    ExpectUntouched(fields);
}

}  // namespace
