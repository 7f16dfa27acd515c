// ifrecord: the codec-stream technique. The library calls CodecCallback from
// a thread of its own whenever the receiver has IF data ready; the callback
// copies every chunk into "IF.pcm", while this program's thread only watches
// the output stream's position until the recording is long enough.
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "IfRecordProfile.h"
#include "OutputLines.h"
#include "OutsideFile.h"
#include "ProgressWait.h"
#include "RunFrame.h"

namespace {

constexpr const char* kOutputFile = "IF.pcm";
constexpr long kRecordingLength = 1280000;
constexpr std::uint32_t kChunkSize = 4096;

// Handed to CodecStart and read by CodecCallback on the library's thread.
// The first three are filled before the stream starts and never change;
// writeFailed is the only one the callback writes.
struct StreamContext {
    RadioHandle handle;
    std::FILE* outFile;
    CodecReadFn codecRead;
    std::atomic<bool> writeFailed;  // a chunk did not reach the file whole
};

// Drains what the library has ready, one chunk of at most 4096 bytes at a
// time, straight from this call's own buffer into the file.
std::uint32_t RADIO_CALL CodecCallback(void* context) {
    StreamContext& stream = *static_cast<StreamContext*>(context);
    unsigned char buffer[kChunkSize];
    // A result above the buffer's size is a fault of the library: it ends the
    // drain, and nothing of it is written.
    for (std::uint32_t n = stream.codecRead(stream.handle, buffer, kChunkSize);
         n != 0 && n <= kChunkSize; n = stream.codecRead(stream.handle, buffer, kChunkSize)) {
        if (std::fwrite(buffer, n, 1, stream.outFile) != 1) {
            stream.writeFailed.store(true);
        }
    }
    return 0;
}

// Polls the stream's position, without sleeping, until the recording is long
// enough; gives up with its line when the position can't be read or has not
// grown for kPatience, and ends early when the user asks for a stop or
// a write has failed (its line comes once the file is closed).
void WaitForRecording(const StreamContext& stream) {
    long position = 0;
    ProgressWait wait(kPatience);
    const WaitEnd end = wait.Until(
        [&] {
            position = std::ftell(stream.outFile);
            // A recording with a hole in it gets no better by waiting.
            return position >= kRecordingLength || position < 0 || stream.writeFailed.load();
        },
        // Growth is a new highest position: a stream that keeps failing to
        // write out its buffer moves back and forth without getting anywhere.
        [&] { return position; });
    if (position < 0) {
        WriteLine("The position of the output file couldn't be read; the recording is given up");
    } else if (end == WaitEnd::StopRequested) {
        WriteFormattedLine("Stop requested; the recording ends short of %ld bytes\n", kRecordingLength);
    } else if (end == WaitEnd::OutOfPatience) {
        WriteFormattedLine(
            "The output file has not grown beyond %ld bytes for %lld seconds; "
            "the recording is given up\n",
            static_cast<long>(wait.Best()), static_cast<long long>(kPatience.count()));
    }
}

// The context lives in this object, which outlives the whole run: the library
// holds its address until the codec stream has stopped.
struct RecordingPhase {
    StreamContext Stream{};

    void operator()(const RadioApi& api, RadioHandle handle) {
        // A FIFO or another run's recording could never become this run's
        // whole recording: refused, before anything waits or is emptied.
        std::FILE* file = OpenOutputFileExclusive(kOutputFile);
        if (file == nullptr) {
            WriteLine("Error while opening the output file");
            return;
        }
        Stream.handle = handle;
        Stream.outFile = file;
        Stream.codecRead = api.CodecRead;

        if (api.CodecStart(handle, CodecCallback, &Stream) == 0) {
            WriteLine("Codec streaming couldn't be started!");
            std::fclose(file);  // the empty file stays
            return;
        }
        WriteLine("Codec streaming properly started!");

        WaitForRecording(Stream);

        api.CodecStop(handle);
        const bool closed = std::fclose(file) == 0;
        if (!closed || Stream.writeFailed.load()) {
            WriteLine(
                "Not all data could be written to the output file; the recording is incomplete");
        }
    }
};

}  // namespace

// Arguments are ignored: every run is the same.
int main() {
    RecordingPhase recording;
    return RunFrame(ifrecord::kProfile, recording);
}
