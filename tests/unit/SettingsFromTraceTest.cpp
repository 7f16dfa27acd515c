// vktrace settings on small hand-written traces whose settings are known:
// what each part of the simulator reads off a trace, whole, and that no
// line the simulator would refuse is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "SimulatorSettings.h"

namespace {

// The settings of a trace, as vktrace writes them; the status in status.
std::string SettingsOf(const std::string& text, bool cmd, int& status) {
    LoadedTrace loaded;
    loaded.File = "t.txt";
    const auto fault = sim::ReadTrace(text, loaded.Traced);
    EXPECT_FALSE(fault) << fault->Reason;
    std::FILE* out = std::tmpfile();
    status = RunSettings(loaded, cmd, out);
    std::rewind(out);
    std::string written;
    for (int c; (c = std::fgetc(out)) != EOF;) written += static_cast<char>(c);
    std::fclose(out);
    return written;
}

std::string SettingsOf(const std::string& text, bool cmd = false) {
    int status = -1;
    const std::string written = SettingsOf(text, cmd, status);
    EXPECT_EQ(status, 0);
    return written;
}

const std::string kOpen =
    "0.000100 T1 | @Loaded /opt/vk-q250/vkq250api.dll\n"
    "0.000200 T1 | OpenRadioDevice 0 -> 7 | 10.0us\n";
const std::string kClose = "0.900000 T1 | CloseRadioDevice 7 -> 1 | 10.0us\n";
// The simulated band's reading of 88000000 Hz at the default seed.
const std::string kBandAt88 = "SS=-9 RawSS=3 RSSI=-116 AGC=30";
const std::string kHeader = "# for the simulated vkq250api.dll, from t.txt\n";

struct Case {
    const char* Name;
    std::string Trace;
    std::string Settings;  // whole, after the first line
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.Name; }

const Case kCases[] = {
    // A failure with the simulator's own result for a wrong handle, on the
    // open receiver: a chosen failure of that result.
    {"PipelinedFailureOfAnyResult",
     kOpen + "0.000300 T1 | SetFreqPipelined 7 88000000 1 20 -> 0 | 100.0us\n"
             "0.000400 T1 | SetFreqPipelined 7 88020000 0 3 -> 1 | 100.0us\n"
             "0.000500 T1 | SetFreqPipelined 7 88040000 0 3 -> 0 | 100.0us\n"
             "0.000600 T1 | GetSSPipelined 7 ptr ptr ptr ptr -> 0 | 100.0us | " + kBandAt88 + "\n" + kClose,
     "export VKSIM_TUNE_US=100\n"
     "export VKSIM_SETFREQ_FAIL_RESULT=1\n"
     "export VKSIM_SETFREQ_FAIL_FREQS=88020000\n"},
    // A read before two hand-overs fails of its own; a reading of its own is chosen.
    {"ReadingsOfItsOwn",
     kOpen + "0.000300 T1 | SetFreqPipelined 7 88000000 1 20 -> 0 | 100.0us\n"
             "0.000400 T1 | GetSSPipelined 7 ptr ptr ptr ptr -> 3 | 100.0us\n"
             "0.000500 T1 | SetFreqPipelined 7 88020000 0 3 -> 0 | 100.0us\n"
             "0.000600 T1 | GetSSPipelined 7 ptr ptr ptr ptr -> 0 | 100.0us | SS=5 RawSS=3 RSSI=-116 AGC=30\n" + kClose,
     "export VKSIM_TUNE_US=100\n"
     "export VKSIM_READING_SS=88000000:5\n"},
    // Filled, though it answered 0.
    {"RecordOfAFailedGetInfo",
     kOpen + "0.000300 T1 | GetInfo 7 ptr 42 -> 0 | 2.0us | bytes 2a0000000100000000000000004d3755534276312e3420564b2d513235302073696d0000000000000000 IdText \"M7USBv1.4 VK-Q250 sim\"\n" + kClose,
     "export VKSIM_RESULT_GetInfo=0\n"
     "export VKSIM_INFO=filled\n"
     "export VKSIM_IDTEXT='M7USBv1.4 VK-Q250 sim'\n"},
    // Left as the program passed it: its Size and zeros.
    {"RecordLeftAsPassed",
     kOpen + "0.000300 T1 | GetInfo 7 ptr 42 -> 1 | 2.0us | bytes 2a0000000000000000000000000000000000000000000000000000000000000000000000000000000000 IdText \"\"\n" + kClose,
     "export VKSIM_INFO=empty\n"},
    // A control character in the IdText: every byte of it, and the bytes of its own.
    {"RecordOfBytes",
     kOpen + "0.000300 T1 | GetInfo 7 ptr 42 -> 1 | 2.0us | bytes 400000000200000000000000004d371b0000000000000000000000000000000000000000000000000000 IdText \"M7\\x1b\"\n" + kClose,
     "export VKSIM_INFO_SIZE=64\n"
     "export VKSIM_INFO_BYTES=4:2,13:77,14:55,15:27,16:0,17:0,18:0,19:0,20:0,21:0,22:0,23:0,24:0,25:0,26:0,27:0,28:0,29:0,"
     "30:0,31:0,32:0,33:0,34:0,35:0,36:0,37:0,38:0,39:0,40:0,41:0\n"},
    // Two callbacks that find nothing, then rounds of a result beyond the
    // buffer and a read of what was ready: a round every 16 ms.
    {"StreamEmptyFirstBeyondTheBuffer",
     kOpen + "0.010000 T1 | CodecStart 7 ptr ptr -> 1 | 5.0us | callback wrapped\n"
             "0.026000 T2 | CodecRead 7 ptr 4096 -> 0 | 1.0us | delivered 0\n"
             "0.026000 T2 | @CodecCallback | 2.0us | result 0\n"
             "0.042000 T2 | CodecRead 7 ptr 4096 -> 0 | 1.0us | delivered 0\n"
             "0.042000 T2 | @CodecCallback | 2.0us | result 0\n"
             "0.058000 T2 | CodecRead 7 ptr 4096 -> 5000 | 1.0us | more than the 4096 bytes asked\n"
             "0.058000 T2 | @CodecCallback | 2.0us | result 0\n"
             "0.074000 T2 | CodecRead 7 ptr 4096 -> 4096 | 1.0us | delivered 4096\n"
             "0.074000 T2 | CodecRead 7 ptr 4096 -> 0 | 1.0us | delivered 4096\n"
             "0.074000 T2 | @CodecCallback | 2.0us | result 0\n"
             "0.090000 T2 | CodecRead 7 ptr 4096 -> 5000 | 1.0us | more than the 4096 bytes asked\n"
             "0.090000 T2 | @CodecCallback | 2.0us | result 0\n"
             "0.100000 T1 | CodecStop 7 -> 1 | 5.0us\n" + kClose,
     "export VKSIM_CODEC_EMPTY_ROUNDS=2\n"
     "export VKSIM_CODEC_CHUNKS=5000,4096,0\n"
     "export VKSIM_CODEC_RATE=512000\n"},
    // Started, never called back, stopped: a stream that delivers nothing.
    {"StreamSilent",
     kOpen + "0.010000 T1 | CodecStart 7 ptr ptr -> 1 | 5.0us | callback wrapped\n"
             "0.500000 T1 | CodecStop 7 -> 1 | 5.0us\n" + kClose,
     "export VKSIM_CODEC_LIMIT=0\n"},
    // The first callback half a second late: a pause before the first block.
    {"StreamPausedFirst",
     kOpen + "0.010000 T1 | CodecStart 7 ptr ptr -> 1 | 5.0us | callback wrapped\n"
             "0.526000 T2 | CodecRead 7 ptr 4096 -> 4096 | 1.0us | delivered 4096\n"
             "0.526000 T2 | CodecRead 7 ptr 4096 -> 4096 | 1.0us | delivered 8192\n"
             "0.526000 T2 | CodecRead 7 ptr 4096 -> 0 | 1.0us | delivered 8192\n"
             "0.526000 T2 | @CodecCallback | 2.0us | result 0\n"
             "0.542000 T2 | CodecRead 7 ptr 4096 -> 4096 | 1.0us | delivered 12288\n"
             "0.542000 T2 | CodecRead 7 ptr 4096 -> 4096 | 1.0us | delivered 16384\n"
             "0.542000 T2 | CodecRead 7 ptr 4096 -> 0 | 1.0us | delivered 16384\n"
             "0.542000 T2 | @CodecCallback | 2.0us | result 0\n"
             "0.550000 T1 | CodecStop 7 -> 1 | 5.0us\n" + kClose,
     "export VKSIM_CODEC_RATE=512000\n"
     "export VKSIM_CODEC_PAUSE=0:500\n"},
    // A reversed fill of a table of three, its frequencies noted, one slot
    // never filled and one level other than the band's (148 at 657 kHz).
    {"ScanReversed",
     kOpen + "0.001000 T1 | BlockScan 7 ptr 3 256 1000000 0 0 -> 1 | 5.0us | frequencies 612000+45000x3\n"
             "0.003000 T3 | @ScanLevel 2 9\n"
             "0.005000 T3 | @ScanLevel 1 148\n"
             "0.010000 T1 | StopBlockScan 7 -> 1 | 5.0us\n" + kClose,
     "export VKSIM_SCAN_NEVER=0\n"
     "export VKSIM_SCAN_ORDER=reverse\n"
     "export VKSIM_SCAN_SLOT_US=2000\n"
     "export VKSIM_SCAN_LEVELS=2:9\n"},
    // A receiver slow to answer and to let go: the open's and the close's
    // time as traced, to the millisecond.
    {"SlowToOpenAndClose",
     "0.000100 T1 | @Loaded /opt/vk-q250/vkq250api.dll\n"
     "0.000200 T1 | OpenRadioDevice 0 -> 7 | 3012.0us\n"
     "0.900000 T1 | CloseRadioDevice 7 -> 1 | 12004.0us\n",
     "export VKSIM_OPEN_MS=3\n"
     "export VKSIM_CLOSE_MS=12\n"},
    // What the tracer answered for an entry point the library lacks.
    {"Lacking",
     kOpen + "0.000300 T1 | @Missing SetPower 7 1 -> 0\n" + kClose,
     "# SetPower: the traced library lacks it, which no setting gives; VKSIM_RESULT_SetPower answers as the tracer did\n"
     "export VKSIM_RESULT_SetPower=0\n"},
};

class FromTrace : public ::testing::TestWithParam<Case> {};

TEST_P(FromTrace, GivesTheSettingsTheTraceShows) {
    EXPECT_EQ(SettingsOf(GetParam().Trace), kHeader + GetParam().Settings);
}

INSTANTIATE_TEST_SUITE_P(Traces, FromTrace, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.Name); });

// cmd.exe reads a line in its console's code page: an IdText outside ASCII
// goes to it byte by byte.
TEST(FromTrace, GivesCmdAnIdTextOutsideAsciiByteByByte) {
    const std::string trace =
        kOpen + "0.000300 T1 | GetInfo 7 ptr 42 -> 1 | 2.0us | bytes 2a000000010000000000000000e697a5e69cac0000000000000000000000000000000000000000000000 IdText \"日本\"\n" + kClose;
    EXPECT_EQ(SettingsOf(trace), kHeader + "export VKSIM_IDTEXT='日本'\n");
    EXPECT_EQ(SettingsOf(trace, true),
              "rem for the simulated vkq250api.dll, from t.txt\n"
              "rem VKSIM_IDTEXT: a text outside ASCII, which cmd.exe reads in its console's code page; VKSIM_INFO_BYTES "
              "gives its bytes\n"
              "set \"VKSIM_INFO_BYTES=13:230,14:151,15:165,16:230,17:156,18:172,19:0,20:0,21:0,22:0,23:0,24:0,25:0,26:0,"
              "27:0,28:0,29:0,30:0,31:0,32:0,33:0,34:0,35:0,36:0,37:0,38:0,39:0,40:0,41:0\"\n");
}

// A derived value the simulator would refuse is vktrace's own fault: said,
// and nothing written.
TEST(FromTrace, WritesNoLineTheSimulatorRefuses) {
    sim::DerivedSettings derived;
    derived.Set("TUNE_US", "5");
    derived.Set("SCAN_ORDER", "backwards");
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(WriteSettings(derived, "vkq250api.dll", "t.txt", false, out), 3);
    EXPECT_EQ(std::ftell(out), 0) << "nothing written";
    std::fclose(out);
}

}  // namespace
