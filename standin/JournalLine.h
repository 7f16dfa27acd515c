// The journal line, as the simulated library journals a call, the replay
// answers one and the tracer traces one: "Name arg ... -> result", a
// pointer as ptr or null; a line of the library's own is "@Event detail".
// TraceReader.* beside it reads the lines back.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "ReceiverApi.h"

namespace standin {

// A pointer argument: given, or null; and what stands between a call and its result.
inline constexpr std::string_view kPointer = "ptr";
inline constexpr std::string_view kNoPointer = "null";
inline constexpr std::string_view kResultMark = "->";

template <typename Number>
    requires std::is_arithmetic_v<Number>
std::string Argument(Number value) {
    return std::to_string(value);
}
std::string Argument(const void* pointer);
std::string Argument(CodecCallback callback);

// "Name arg ...": the call, as a replay matches it against the trace.
std::string CallText(const char* entryPoint, std::initializer_list<std::string> arguments);
// "Name arg ... -> result", of the call's parts or of its CallText.
std::string JournalLine(const char* entryPoint, std::initializer_list<std::string> arguments,
                        const std::string& result);
std::string JournalLine(const std::string& call, const std::string& result);
// "@Event detail", or "@Event" without one.
std::string EventLine(const char* event, const std::string& detail);

}  // namespace standin
