// The floor for ifrecord's throughput: the same 4096-byte chunks of the same
// IF generator, written with fwrite to "IF.pcm" in the current folder until
// 1,280,000 bytes are in, on one thread, with nothing between two chunks.
// With the argument "polled" the chunks are written on a second thread while
// the first polls the stream's position without sleeping, as ifrecord's does:
// what that position loop costs the writing, without the library around it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "IfSignal.h"

namespace {

constexpr const char* kOutputFile = "IF.pcm";
constexpr std::uint64_t kRecordingLength = 1280000;
constexpr std::uint32_t kChunkSize = 4096;
// The simulated receiver's default seed.
constexpr std::uint32_t kSeed = 1;

void WriteChunks(std::FILE* file) {
    unsigned char buffer[kChunkSize];
    for (std::uint64_t written = 0; written < kRecordingLength; written += kChunkSize) {
        sim::IfBytes(written, buffer, kChunkSize, kSeed);
        std::fwrite(buffer, kChunkSize, 1, file);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool polled = argc > 1 && std::strcmp(argv[1], "polled") == 0;
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    std::FILE* file = std::fopen(kOutputFile, "wb");
    if (file == nullptr) {
        std::puts("Error while opening the output file");
        return 1;
    }
    // The bench's clock for the recording starts with this line.
    std::puts("Recording");

    if (polled) {
        std::thread writer(WriteChunks, file);
        while (std::ftell(file) < static_cast<long>(kRecordingLength)) {
        }
        writer.join();
    } else {
        WriteChunks(file);
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
