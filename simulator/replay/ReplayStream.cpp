// The codec stream replayed: a thread of the library's own calls the
// program's callback at each traced callback's time, and CodecRead inside it
// hands out the traced results, with the traced bytes from the data file. A
// CodecRead outside a callback is the program's call among its others, and
// hands out what the trace has there.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "CallCallback.h"
#include "CodecRun.h"
#include "Escape.h"
#include "Journal.h"
#include "ReplaySession.h"
#include "ThreadsWithin.h"

namespace sim::replay {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Whether this thread runs a replayed callback, whose reads are its own.
standin::ThreadsWithin inCallback;

class Stream {
public:
    ~Stream() { Stop(); }

    bool Start(std::size_t codecStart, CodecCallback callback, void* context, std::shared_ptr<void>& hold) {
        Stop();
        // Without a callback the stream idles, as the model's does, with no thread.
        return run_.Start([this] { current_ = kNone; },
                          callback != nullptr ? std::function<void()>([=, this] { Run(codecStart, callback, context); })
                                              : nullptr,
                          hold);
    }

    void Stop() { run_.Stop(); }

    Answer<std::uint32_t> Read(const Call<std::uint32_t>& call, void* buffer, std::uint32_t size) {
        const TracedCall* read = inCallback.Here() ? Take(call.Text) : replay::Take(call.Text, Clock::now());
        if (read == nullptr) return {call.Failure};
        if (read->Missing) return TracedAnswer<std::uint32_t>(*read);
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        if (read->Value > size) {
            // Only the result was traced: the bytes of a read beyond its buffer are not the stream's.
            std::memset(bytes, 0, size);
        } else if (read->NotKept && read->Value != 0 && buffer != nullptr) {
            EndHere(read->Line, "the trace kept no bytes of this read, " +
                                    std::string(read->Lost ? "which its tracer could not write" : "@StreamNotKept"));
            return {call.Failure};
        } else if (read->Bytes != 0) {
            const std::size_t got = std::fread(bytes, 1, read->Bytes, TheSession().Data);
            // The file was as long as the trace needs when it was loaded: a
            // shorter read now hands out nothing of what it did not give.
            if (got != read->Bytes) {
                EndHere(read->Line, "the data file " + standin::Escaped(TheSession().DataFile) + " gave " +
                                        std::to_string(got) + " of the " + std::to_string(read->Bytes) +
                                        " bytes that the trace hands out here");
                return {call.Failure};
            }
            std::lock_guard<std::mutex> lock(run_.Mutex);
            run_.Count(bytes, read->Bytes);
        }
        return TracedAnswer<std::uint32_t>(*read);
    }

private:
    // The next read of the callback now running, taken when it is this call.
    const TracedCall* Take(const std::string& call) {
        if (Departed()) return nullptr;
        std::lock_guard<std::mutex> lock(run_.Mutex);
        const Trace& trace = TheSession().Traced;
        const TracedCallback& callback = trace.Callbacks[current_];
        if (nextRead_ < callback.Reads.size() && EndsAtLoss(callback.Reads[nextRead_].Line)) return nullptr;
        if (nextRead_ >= callback.Reads.size()) {
            Depart(callback.Line, "the trace's callback returns there",
                   "the program called " + call);
            return nullptr;
        }
        const TracedCall& read = callback.Reads[nextRead_];
        if (read.Call != call) {
            Depart(read.Line, "the trace has " + read.Call, "the program called " + call);
            return nullptr;
        }
        ++nextRead_;
        return &read;
    }

    void Run(std::size_t codecStart, CodecCallback callback, void* context) {
        const Trace& trace = TheSession().Traced;
        const TracedCall& start = trace.Calls[codecStart];
        for (std::size_t i = start.First; i < start.First + start.Count; ++i) {
            const TracedCallback& traced = trace.Callbacks[i];
            // A stop hurries the callbacks that are left, as they began
            // before it in the trace.
            run_.WaitUntil(Due(traced.StartNs));
            if (Departed() || EndsAtLoss(traced.Line)) break;
            {
                std::lock_guard<std::mutex> lock(run_.Mutex);
                current_ = i;
                nextRead_ = 0;
            }
            JournalEvent("CodecCallback", "");
            inCallback.Enter();
            CallCodecCallback(callback, context);
            inCallback.Leave();
            std::lock_guard<std::mutex> lock(run_.Mutex);
            if (nextRead_ < traced.Reads.size()) {
                const TracedCall& unread = traced.Reads[nextRead_];
                Depart(unread.Line, "the trace has " + unread.Call, "the callback returned");
            }
            current_ = kNone;
        }
        // The trace's callbacks are over: the program's next call is due as traced.
        const std::size_t next = codecStart + 1;
        if (!run_.StopRequested() && !Departed() && next < trace.Calls.size()) {
            if (run_.WaitUntil(Overdue(trace.Calls[next].StartNs))) DepartIfStill(next);
        }
        run_.WaitForStop();
    }

    CodecRun run_;  // its Mutex guards everything below
    std::size_t current_ = kNone;  // the traced callback running now
    std::size_t nextRead_ = 0;
};

Stream& TheStream() {
    static Stream stream;
    return stream;
}

}  // namespace

bool StartStream(std::size_t codecStart, CodecCallback callback, void* context, std::shared_ptr<void>& hold) {
    return TheStream().Start(codecStart, callback, context, hold);
}

void StopStream() { TheStream().Stop(); }

Answer<std::uint32_t> StreamRead(const Call<std::uint32_t>& call, void* buffer, std::uint32_t size) {
    return TheStream().Read(call, buffer, size);
}

}  // namespace sim::replay
