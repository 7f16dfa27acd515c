#include "TracePlatform.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace trace {
namespace {

// Whether [offset, offset + length) lies within the file's size.
bool Within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

// The loader maps each segment from the file as its header gives it; a part
// beyond the end of the file is mapped all the same, and its first touch
// ends the process with SIGBUS. So every extent the headers name must lie
// within the file.
// Reads length bytes at offset; false when the file ends before.
bool ReadAt(std::FILE* file, std::uint64_t offset, void* into, std::size_t length) {
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(into, 1, length, file) == length;
}

template <typename Header, typename Segment>
std::optional<std::string> CheckExtents(std::FILE* file, std::uint64_t size) {
    Header header{};
    if (!ReadAt(file, 0, &header, sizeof header)) {
        return "it is cut short within its ELF header";
    }
    const std::uint64_t table = std::uint64_t{header.e_phnum} * header.e_phentsize;
    if (header.e_phentsize != sizeof(Segment) || !Within(header.e_phoff, table, size)) {
        return "it is cut short: its program headers reach beyond its " + std::to_string(size) + " bytes";
    }
    if (header.e_shoff != 0 &&
        !Within(header.e_shoff, std::uint64_t{header.e_shnum} * header.e_shentsize, size)) {
        return "it is cut short: its section headers reach beyond its " + std::to_string(size) + " bytes";
    }
    std::vector<Segment> segments(header.e_phnum);
    if (!ReadAt(file, header.e_phoff, segments.data(), static_cast<std::size_t>(table))) {
        return "its program headers could not be read";
    }
    for (const Segment& segment : segments) {
        if (!Within(segment.p_offset, segment.p_filesz, size)) {
            return "it is cut short: a segment reaches beyond its " + std::to_string(size) + " bytes";
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return value;
}

std::optional<std::string> WhyNotWhole(std::FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0) return std::nullopt;  // the loader says why
    const off_t end = ftello(file);
    if (end < 0) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(end);
    unsigned char ident[EI_NIDENT] = {};
    if (!ReadAt(file, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
        return std::nullopt;  // no ELF file: the loader refuses it itself
    }
    if (ident[EI_CLASS] == ELFCLASS64) return CheckExtents<Elf64_Ehdr, Elf64_Phdr>(file, size);
    if (ident[EI_CLASS] == ELFCLASS32) return CheckExtents<Elf32_Ehdr, Elf32_Phdr>(file, size);
    return std::nullopt;
}


LibraryHandle LoadLibraryFromPath(const char* path) {
    // A name with a slash in it is opened as it stands; nothing is searched.
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

bool IsFullPath(const char* path) { return path[0] == '/'; }

std::string LastLoadError() {
    const char* error = dlerror();
    return error != nullptr ? error : "no reason given";
}

unsigned long CurrentThreadNumber() { return static_cast<unsigned long>(gettid()); }

}  // namespace trace
