/*
 * Opens journals and replay traces through _wfopen, their UTF-8 paths widened first.
 */
#include "JournalFile.h"

#include "WindowsText.h"

OpenedJournal OpenJournalFile(const std::string& path) {
    std::FILE* file = _wfopen(WideFromUtf8(path).c_str(), L"ab");
    // The defaults give Failed; NoReader never comes from here.
    if (file == nullptr) return {};
    return {file, JournalOpening::Opened};
}

std::FILE* OpenFileToRead(const std::string& path) { return _wfopen(WideFromUtf8(path).c_str(), L"rb"); }
