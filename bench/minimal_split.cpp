// The floor for reading a trace: each line of the file found and split into
// its fields on " | ", and nothing more, in large reads (fread) with memchr
// finding each line's end and each field's bar. A reader of the same trace
// beside it shows what its own parsing and gathering cost. It prints the
// lines and fields it counted, so that none of the work is left out.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kRead = 1 << 20;

// The fields of a line between " | ", counted.
std::size_t Fields(const char* line, std::size_t size) {
    std::size_t fields = 1;
    const char* end = line + size;
    for (const char* at = line; at < end;) {
        const auto* bar = static_cast<const char*>(std::memchr(at, '|', static_cast<std::size_t>(end - at)));
        if (bar == nullptr) break;
        if (bar > line && bar + 1 < end && bar[-1] == ' ' && bar[1] == ' ') ++fields;
        at = bar + 1;
    }
    return fields;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) return 1;
    std::vector<char> buffer(kRead);
    std::size_t held = 0;  // bytes of a line not yet ended, at the buffer's start
    std::size_t lines = 0, fields = 0;
    for (;;) {
        if (buffer.size() - held < kRead) buffer.resize(held + kRead);
        const std::size_t got = std::fread(buffer.data() + held, 1, kRead, in);
        const std::size_t size = held + got;
        const char* start = buffer.data();
        const char* end = start + size;
        for (;;) {
            const auto* newline =
                static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
            if (newline == nullptr) break;
            ++lines;
            fields += Fields(start, static_cast<std::size_t>(newline - start));
            start = newline + 1;
        }
        held = static_cast<std::size_t>(end - start);
        if (got == 0) break;
        std::memmove(buffer.data(), start, held);
    }
    if (held != 0) {
        ++lines;
        fields += Fields(buffer.data(), held);
    }
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    std::printf("%llu lines, %llu fields\n", static_cast<unsigned long long>(lines),
                static_cast<unsigned long long>(fields));
    return failed ? 1 : 0;
}
