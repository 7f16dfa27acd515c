/*
 * Holds the out-of-line part of the line builder, and the wrappers that build a line in place and
 * return it as a string.
 */
#include "JournalLine.h"

namespace standin {

void LineText::Truncate(std::size_t size) {
    if (spilled_) {
        // The line stays in long_ even when the rest would fit the buffer: once spilled, size_ is
        // no longer kept.
        long_.resize(size);
    } else {
        size_ = size;
    }
}

LineText& LineText::Spill(std::string_view text) {
    if (!spilled_) {
        // Only the first spill copies the buffer; later ones append.
        long_.assign(buffer_, size_);
        spilled_ = true;
    }
    long_ += text;
    return *this;
}

std::string Argument(const void* pointer) { return std::string(ArgumentText(pointer).View()); }

std::string Argument(CodecCallback callback) { return std::string(ArgumentText(callback).View()); }

void AppendEvent(LineText& line, const char* event, std::string_view detail) {
    line << '@' << event;
    if (!detail.empty()) line << ' ' << detail;
}

std::string JournalLine(const std::string& call, const std::string& result) {
    LineText line;
    line << call;
    AddResult(line, result);
    return std::string(line.View());
}

std::string EventLine(const char* event, const std::string& detail) {
    LineText line;
    AppendEvent(line, event, detail);
    return std::string(line.View());
}

}  // namespace standin
