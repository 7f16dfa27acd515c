// The entry points of the codec stream, and the program's callback wrapped,
// so that each call of it by the library's thread is traced too.
#include <atomic>
#include <utility>

#include "ApiExport.h"
#include "Forward.h"
#include "MakerLibrary.h"
#include "StreamData.h"
#include "ThreadsWithin.h"
#include "TraceLine.h"

using trace::ArgumentText;
using trace::LineText;
using trace::Maker;

namespace {

constexpr std::uint32_t kFailed = 0;

// The program's callback and context, which the library is handed in the
// tracer's place. Each CodecStart keeps one, for as long as the tracer is
// loaded: a library's thread may call it until CodecStop has returned.
struct ProgramCallback {
    CodecCallback Callback;
    void* Context;
    ProgramCallback* Next;
};

std::atomic<ProgramCallback*> programCallbacks{nullptr};

struct ForgetProgramCallbacks {
    ForgetProgramCallbacks() = default;
    ForgetProgramCallbacks(const ForgetProgramCallbacks&) = delete;
    ForgetProgramCallbacks& operator=(const ForgetProgramCallbacks&) = delete;
    ~ForgetProgramCallbacks() {
        for (ProgramCallback* kept = programCallbacks.exchange(nullptr); kept != nullptr;) {
            delete std::exchange(kept, kept->Next);
        }
    }
} forgetProgramCallbacks;

// Lock-free, so that no CodecStart waits for another.
ProgramCallback* Keep(CodecCallback callback, void* context) {
    auto* kept = new ProgramCallback{callback, context, programCallbacks.load()};
    while (!programCallbacks.compare_exchange_weak(kept->Next, kept)) {
    }
    return kept;
}

// Whether this thread runs the program's callback for the library: a
// CodecRead made there is the callback's, one made anywhere else the
// program's own, among its other calls, and its line says so.
standin::ThreadsWithin inCallback;

std::uint32_t RADIO_CALL TracedCallback(void* context) {
    const auto* program = static_cast<const ProgramCallback*>(context);
    trace::Stopwatch watch;
    inCallback.Enter();
    const std::uint32_t result = program->Callback(program->Context);
    inCallback.Leave();
    watch.Stop();
    trace::WriteCallback(watch, result);
    return result;
}

// Bytes that CodecRead has placed since the stream started.
std::atomic<std::uint64_t> delivered{0};

}  // namespace

RADIO_EXPORT std::uint32_t RADIO_CALL CodecStart(RadioHandle handle, CodecCallback callback,
                                                 void* context) {
    const CodecStartFn real = Maker().CodecStart;
    if (real == nullptr) return trace::Missing("CodecStart", kFailed, handle, callback, context);
    delivered = 0;
    // Without a callback there is nothing to wrap: the call goes as it came.
    ProgramCallback* wrapped = callback != nullptr ? Keep(callback, context) : nullptr;
    trace::Stopwatch watch;
    const std::uint32_t result = wrapped != nullptr ? real(handle, TracedCallback, wrapped)
                                                    : real(handle, callback, context);
    watch.Stop();
    trace::WriteCall(
        watch, "CodecStart", result,
        [wrapped](LineText& text) {
            if (wrapped != nullptr) text << "callback wrapped";
        },
        handle, callback, context);
    return result;
}

RADIO_EXPORT std::uint32_t RADIO_CALL CodecStop(RadioHandle handle) {
    return trace::Forward("CodecStop", Maker().CodecStop, kFailed, handle);
}

RADIO_EXPORT std::uint32_t RADIO_CALL CodecRead(RadioHandle handle, void* buffer,
                                                std::uint32_t size) {
    const auto total = [buffer, size](LineText& text, std::uint32_t result) {
        if (result > size) {
            text << "more than the " << ArgumentText(size) << " bytes asked";
        } else {
            // Written before the line, so that a trace never counts bytes its data file lacks.
            if (trace::RecordDelivered(buffer, result)) {
                text << "delivered " << ArgumentText(delivered += result);
            } else {
                text << "bytes not kept";
            }
        }
        if (!inCallback.Here()) text << ", outside a callback";
    };
    return trace::ForwardWith("CodecRead", Maker().CodecRead, kFailed, total, handle, buffer, size);
}
