#include "FileUse.h"

#include <cerrno>

namespace standin {

OpenedFile OpenForUse(const std::string& path, FileUse use) {
    OpenedFile opened = OpenOutsideFile(path, use == FileUse::Append ? FileAccess::Append : FileAccess::Read);
    // A folder is refused by the open itself; another file that is not a
    // regular one opens.
    const bool other = opened.File != nullptr ? !opened.Regular : opened.Error == EISDIR;
    if (use != FileUse::Check || !other) return opened;
    if (opened.File != nullptr) std::fclose(opened.File);
    return {nullptr, FileOpening::NotUsable, 0};
}

}  // namespace standin
