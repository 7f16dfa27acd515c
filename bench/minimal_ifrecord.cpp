// The floor for ifrecord: the same library calls and the same lines as
// ifrecord, written straight down in main, with nothing of the run frame
// around them (no entry-point table, no stop requests, no patience, no check
// of the output file). The callback writes each chunk from the library's
// thread while this thread polls the file's position without sleeping, as
// ifrecord does.
#include <cstdint>
#include <cstdio>

#include "Minimal.h"

namespace {

constexpr long kRecordingLength = 1280000;
constexpr std::uint32_t kChunkSize = 4096;

struct Stream {
    RadioHandle Handle;
    std::FILE* File;
    CodecReadFn CodecRead;
};

std::uint32_t RADIO_CALL Drain(void* context) {
    const Stream& stream = *static_cast<const Stream*>(context);
    unsigned char buffer[kChunkSize];
    for (std::uint32_t n = stream.CodecRead(stream.Handle, buffer, kChunkSize); n != 0 && n <= kChunkSize;
         n = stream.CodecRead(stream.Handle, buffer, kChunkSize)) {
        std::fwrite(buffer, n, 1, stream.File);
    }
    return 0;
}

}  // namespace

int main() {
    const MinimalReceiver receiver =
        OpenReceiver("vkq210api.dll", "VKQ210API.DLL not found !", "VK-Q210", MinimalUsb::Recording);
    if (receiver.Library == nullptr) return 0;
    if (receiver.OnUsb) {
        const auto codecStart = Resolve<CodecStartFn>(receiver.Library, "CodecStart");
        Stream stream{receiver.Handle, std::fopen("IF.pcm", "wb"),
                            Resolve<CodecReadFn>(receiver.Library, "CodecRead")};
        if (stream.File == nullptr) {
            Line("Error while opening the output file");
        } else if (codecStart(receiver.Handle, Drain, &stream) == 0) {
            Line("Codec streaming couldn't be started!");
            std::fclose(stream.File);
        } else {
            Line("Codec streaming properly started!");
            while (std::ftell(stream.File) < kRecordingLength) {
            }
            receiver.CodecStop(receiver.Handle);
            std::fclose(stream.File);
        }
    }
    CloseReceiver(receiver);
    return 0;
}
