#include "FileUse.h"

namespace standin {

OpenedFile OpenForUse(const std::string& path, FileUse use) {
    OpenedFile opened = OpenOutsideFile(path, use == FileUse::Append ? FileAccess::Append : FileAccess::Read);
    if (use == FileUse::Check && opened.File != nullptr && !opened.Regular) {
        std::fclose(opened.File);
        return {nullptr, FileOpening::NotUsable, 0};
    }
    return opened;
}

}  // namespace standin
