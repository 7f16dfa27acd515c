#include "AppendFile.h"

#include <utility>

namespace standin {

AppendFile::AppendFile(const std::string& path, std::string failure, void (*say)(const std::string&),
                       AppendLock lock)
    : lock_(lock), failure_(std::move(failure)), say_(say) {
    const OpenedFile opened = OpenForUse(path, FileUse::Append);
    file_ = opened.File;
    opening_ = opened.Result;
    regular_ = opened.Regular;
}

AppendFile::~AppendFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void AppendFile::Write(const void* bytes, std::size_t size) {
    if (file_ == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    const bool written = WriteThrough(file_, bytes, size, lock_);
    if (!written && !failed_) {
        failed_ = true;
        say_(failure_);
    }
}

}  // namespace standin
