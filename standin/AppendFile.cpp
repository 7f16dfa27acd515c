/*
 * Opens a file once, in the constructor, and sends each write through WriteThrough under one
 * mutex, which also guards the flag that limits the failure to one message.
 */
#include "AppendFile.h"

#include <utility>

namespace standin {

AppendFile::AppendFile(const std::string& path, std::string failure, void (*say)(const std::string&),
                       AppendLock lock, WriteOnce write)
    : lock_(lock), write_(write), failure_(std::move(failure)), say_(say) {
    const OpenedFile opened = OpenForUse(path, FileUse::Append);
    file_ = opened.File;
    opening_ = opened.Result;
    regular_ = opened.Regular;
}

AppendFile::~AppendFile() {
    if (file_ != nullptr) std::fclose(file_);
}

std::size_t AppendFile::Write(const void* bytes, std::size_t size) {
    if (file_ == nullptr) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t written = WriteThrough(file_, bytes, size, lock_, write_);
    if (written < size && !failed_) {
        failed_ = true;
        // Runs with mutex_ held, so say must not write to this same AppendFile.
        say_(failure_);
    }
    return written;
}

}  // namespace standin
