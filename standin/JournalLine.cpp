#include "JournalLine.h"

namespace standin {

std::string Argument(const void* pointer) { return std::string(pointer != nullptr ? kPointer : kNoPointer); }

std::string Argument(CodecCallback callback) { return Argument(reinterpret_cast<const void*>(callback)); }

std::string CallText(const char* entryPoint, std::initializer_list<std::string> arguments) {
    std::string text = entryPoint;
    for (const std::string& argument : arguments) text += " " + argument;
    return text;
}

std::string JournalLine(const char* entryPoint, std::initializer_list<std::string> arguments,
                        const std::string& result) {
    return JournalLine(CallText(entryPoint, arguments), result);
}

std::string JournalLine(const std::string& call, const std::string& result) {
    return call + " " + std::string(kResultMark) + " " + result;
}

std::string EventLine(const char* event, const std::string& detail) {
    return std::string("@") + event + (detail.empty() ? "" : " " + detail);
}

}  // namespace standin
