#include "TracePlatform.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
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
template <typename Header, typename Segment>
std::optional<std::string> CheckExtents(std::ifstream& file, std::uint64_t size) {
    Header header{};
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) {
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
    file.seekg(static_cast<std::streamoff>(header.e_phoff));
    if (!file.read(reinterpret_cast<char*>(segments.data()), static_cast<std::streamsize>(table))) {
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

std::optional<std::string> WhyNotWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return std::nullopt;  // the loader says why
    const auto size = static_cast<std::uint64_t>(file.tellg());
    unsigned char ident[EI_NIDENT] = {};
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(ident), sizeof ident) ||
        std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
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
