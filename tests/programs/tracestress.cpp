// A program of the tests' own: calls from several threads at once, for the
// tracer. Four threads make the first calls together, then, with the codec
// stream's callback running on the library's thread, many more; each line
// of the trace must still come out whole.
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "TestPrograms.h"

namespace {

constexpr int kThreads = 4;
constexpr int kFirstCalls = 100;
constexpr int kCalls = 500;

struct Stream {
    const RadioApi* Api;
    RadioHandle Handle;
};

std::uint32_t RADIO_CALL ReadAll(void* context) {
    const auto* stream = static_cast<const Stream*>(context);
    ReadWhatIsReady(*stream->Api, stream->Handle);
    return 0;
}

// Runs work on every thread at once, released together.
template <typename Work>
void OnAllThreads(Work work) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            work();
        });
    }
    for (std::thread& thread : threads) thread.join();
}

}  // namespace

int main() {
    PrepareStandardOutput();
    RadioApi api;
    if (!LoadEveryEntryPoint(api)) return 0;

    // No receiver is open yet: these fail, and are the library's first calls.
    OnAllThreads([&] {
        for (int i = 0; i < kFirstCalls; ++i) api.SetPower(0, 1);
    });

    const RadioHandle handle = api.OpenRadioDevice(0);
    Stream stream{&api, handle};
    const bool streaming = api.CodecStart(handle, ReadAll, &stream) != 0;
    OnAllThreads([&] {
        RadioInfo info{};
        for (int i = 0; i < kCalls; ++i) {
            info.Size = kRadioInfoSize;
            api.SetAGC(handle, 3);
            api.GetInfo(handle, &info);
        }
    });
    if (streaming) api.CodecStop(handle);
    api.CloseRadioDevice(handle);
    UnloadLibrary(api.Library);
    WriteLine("All calls made");
    return 0;
}
