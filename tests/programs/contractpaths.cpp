// A program of the tests' own: the paths of the contract that the three
// programs never take, one after another in one run, each result written:
// calls that reach no receiver (before it is open, once it is closed, with
// a null pointer), a second block scan, a CodecRead outside any callback, a
// stream stopped by its own callback and a second stream started while that
// callback still runs.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "TestPrograms.h"

namespace {

constexpr std::uint32_t kSlotCount = 10;
constexpr std::uint32_t kHighestLevel = 255;
// The frequencies of the two scans, in Hz.
constexpr std::uint32_t kFirstScan[kSlotCount] = {612000, 630000, 657000, 675000, 693000,
                                                  710000, 729000, 750000, 774000, 790000};
constexpr std::uint32_t kSecondScanFrom = 600000;
constexpr std::uint32_t kSecondScanStep = 20000;
// The first stream's callback stops its stream on this call.
constexpr int kCallsBeforeItsStop = 2;
// The second stream is stopped by the program after this many callbacks.
constexpr int kSecondStreamCalls = 2;
// How long the program waits for what it waits on before it gives up.
constexpr auto kPatience = std::chrono::seconds(10);
// How long the first stream's callback goes on after it stopped its stream,
// so that the program's next CodecStart comes while it still runs.
constexpr auto kAfterItsStop = std::chrono::milliseconds(30);

struct ScanTable {
    alignas(std::atomic_ref<std::uint32_t>::required_alignment) std::uint32_t Slots[kSlotCount];
};

ScanTable table;  // the library holds its address until the scan is stopped

std::uint32_t ReadSlot(std::uint32_t& slot) {
    return std::atomic_ref<std::uint32_t>(slot).load(std::memory_order_acquire);
}

// Asks done() again and again, giving way between, until it holds or the
// patience is out: the program looks as soon as it can, so that it stops a
// scan as soon as its last level is in.
template <typename Done>
bool WaitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

std::string Number(std::int64_t value) { return std::to_string(value); }

void Scan(const RadioApi& api, RadioHandle handle, int scan) {
    for (std::uint32_t i = 0; i < kSlotCount; ++i) {
        table.Slots[i] = scan == 1 ? kFirstScan[i] : kSecondScanFrom + kSecondScanStep * i;
    }
    const std::uint32_t started = api.BlockScan(handle, table.Slots, kSlotCount, 256, 1000000, 0, 0);
    const auto filled = [] {
        std::uint32_t count = 0;
        for (std::uint32_t& slot : table.Slots) count += ReadSlot(slot) <= kHighestLevel ? 1 : 0;
        return count;
    };
    if (started != 0) WaitFor([&] { return filled() == kSlotCount; });
    const std::uint32_t stopped = api.StopBlockScan(handle);
    std::string levels;
    for (std::uint32_t& slot : table.Slots) {
        const std::uint32_t value = ReadSlot(slot);
        // Appended piece by piece: mingw's g++ warns falsely of a text put before a string.
        levels += ' ';
        levels += value <= kHighestLevel ? Number(value) : std::string("-");
    }
    WriteFormattedLine("Scan %d: BlockScan %s, %s of %lu slots:%s, StopBlockScan %s\n", scan,
                       Number(started).c_str(), Number(filled()).c_str(), static_cast<unsigned long>(kSlotCount),
                       levels.c_str(), Number(stopped).c_str());
}

// A stream's callback and what it saw, shared with the program's thread.
struct Stream {
    const RadioApi* Api;
    RadioHandle Handle;
    std::atomic<int> Calls{0};
    std::atomic<bool> Stopped{false};
    std::atomic<int> CallsAfterItsStop{0};
    std::uint32_t StopResult = 0;
};

// Reads what is ready and, on its kCallsBeforeItsStop-th call, stops its own
// stream from the library's thread.
std::uint32_t RADIO_CALL StopsItsOwnStream(void* context) {
    auto* stream = static_cast<Stream*>(context);
    if (stream->Stopped.load()) {
        ++stream->CallsAfterItsStop;
        return 0;
    }
    ReadWhatIsReady(*stream->Api, stream->Handle);
    if (++stream->Calls < kCallsBeforeItsStop) return 0;
    stream->StopResult = stream->Api->CodecStop(stream->Handle);
    stream->Stopped.store(true);
    std::this_thread::sleep_for(kAfterItsStop);
    return 0;
}

std::uint32_t RADIO_CALL ReadsAll(void* context) {
    auto* stream = static_cast<Stream*>(context);
    ReadWhatIsReady(*stream->Api, stream->Handle);
    ++stream->Calls;
    return 0;
}

std::uint32_t ReadOnce(const RadioApi& api, RadioHandle handle) {
    unsigned char buffer[4096];
    return api.CodecRead(handle, buffer, sizeof buffer);
}

// Calls that reach no receiver: before it is open (handle 0), or once it is
// closed.
void CallsOnNoReceiver(const RadioApi& api, RadioHandle handle, const char* when) {
    std::int32_t ss = 0, rssi = 0, agc = 0;
    std::uint8_t rawSS = 0;
    const std::uint32_t power = api.SetPower(handle, 1);
    const std::uint32_t scan = api.BlockScan(handle, table.Slots, kSlotCount, 256, 1000000, 0, 0);
    const std::int32_t tune = api.SetFreqPipelined(handle, 88000000, 1, 20);
    const std::int32_t read = api.GetSSPipelined(handle, &ss, &rawSS, &rssi, &agc);
    const std::uint32_t codecRead = ReadOnce(api, handle);
    const std::uint32_t codecStop = api.CodecStop(handle);
    const std::uint32_t close = api.CloseRadioDevice(handle);
    WriteFormattedLine(
        "%s: SetPower %s, BlockScan %s, SetFreqPipelined %s, GetSSPipelined %s, CodecRead %s, CodecStop %s, "
        "CloseRadioDevice %s\n",
        when, Number(power).c_str(), Number(scan).c_str(), Number(tune).c_str(), Number(read).c_str(),
        Number(codecRead).c_str(), Number(codecStop).c_str(), Number(close).c_str());
}

void Pipelined(const RadioApi& api, RadioHandle handle) {
    std::int32_t ss = -99, rssi = -99, agc = -99;
    std::uint8_t rawSS = 0xAA;
    const std::int32_t first = api.SetFreqPipelined(handle, 88000000, 1, 20);
    const std::int32_t second = api.SetFreqPipelined(handle, 88100000, 0, 3);
    const std::int32_t withoutRawSS = api.GetSSPipelined(handle, &ss, nullptr, &rssi, &agc);
    const std::int32_t read = api.GetSSPipelined(handle, &ss, &rawSS, &rssi, &agc);
    WriteFormattedLine("Pipelined: SetFreqPipelined %s %s, GetSSPipelined without RawSS %s, GetSSPipelined %s: "
                       "SS=%s RawSS=%s RSSI=%s AGC=%s\n",
                       Number(first).c_str(), Number(second).c_str(), Number(withoutRawSS).c_str(),
                       Number(read).c_str(), Number(ss).c_str(), Number(rawSS).c_str(), Number(rssi).c_str(),
                       Number(agc).c_str());
}

// CodecRead outside any callback: with no stream, and in a stream without a
// callback.
void ReadsOutsideAStream(const RadioApi& api, RadioHandle handle) {
    const std::uint32_t before = ReadOnce(api, handle);
    const std::uint32_t started = api.CodecStart(handle, nullptr, nullptr);
    const std::uint32_t idle = ReadOnce(api, handle);
    const std::uint32_t stopped = api.CodecStop(handle);
    WriteFormattedLine("Without a callback: CodecRead %s, CodecStart %s, CodecRead %s, CodecStop %s\n",
                       Number(before).c_str(), Number(started).c_str(), Number(idle).c_str(),
                       Number(stopped).c_str());
}

// A stream stopped by its own callback, then a second one started at once,
// while that callback still runs, and stopped by the program; a CodecRead of
// the program's after each.
void TwoStreams(const RadioApi& api, RadioHandle handle, Stream& first, Stream& second) {
    const std::uint32_t firstStarted = api.CodecStart(handle, StopsItsOwnStream, &first);
    const bool stopped = firstStarted != 0 && WaitFor([&] { return first.Stopped.load(); });
    if (!stopped) api.CodecStop(handle);
    const std::uint32_t afterFirst = ReadOnce(api, handle);
    WriteFormattedLine("Stream 1: CodecStart %s, %s calls of its callback, CodecStop in it %s, then CodecRead %s\n",
                       Number(firstStarted).c_str(), Number(first.Calls.load()).c_str(),
                       stopped ? Number(first.StopResult).c_str() : "not called", Number(afterFirst).c_str());

    const std::uint32_t secondStarted = api.CodecStart(handle, ReadsAll, &second);
    if (secondStarted != 0) WaitFor([&] { return second.Calls.load() >= kSecondStreamCalls; });
    const std::uint32_t secondStopped = api.CodecStop(handle);
    const std::uint32_t afterSecond = ReadOnce(api, handle);
    WriteFormattedLine("Stream 2: CodecStart %s, %s calls of its callback, CodecStop %s, then CodecRead %s\n",
                       Number(secondStarted).c_str(), Number(second.Calls.load()).c_str(),
                       Number(secondStopped).c_str(), Number(afterSecond).c_str());
}

}  // namespace

int main() {
    PrepareStandardOutput();
    RadioApi api;
    if (!LoadEveryEntryPoint(api)) return 0;

    CallsOnNoReceiver(api, 0, "Before open");
    const RadioHandle handle = api.OpenRadioDevice(0);
    if (handle == 0) {
        WriteLine("No receiver could be opened");
        UnloadLibrary(api.Library);
        return 0;
    }
    WriteFormattedLine("OpenRadioDevice %s, SetPower %s\n", Number(handle).c_str(),
                       Number(api.SetPower(handle, 1)).c_str());
    Pipelined(api, handle);
    Scan(api, handle, 1);
    Scan(api, handle, 2);
    ReadsOutsideAStream(api, handle);
    Stream first{&api, handle};
    Stream second{&api, handle};
    TwoStreams(api, handle, first, second);
    WriteFormattedLine("CloseRadioDevice %s\n", Number(api.CloseRadioDevice(handle)).c_str());
    CallsOnNoReceiver(api, handle, "Once closed");
    WriteFormattedLine("The first stream's callback was called %s times after it stopped its stream\n",
                       Number(first.CallsAfterItsStop.load()).c_str());
    UnloadLibrary(api.Library);
    return 0;
}
