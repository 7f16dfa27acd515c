// The journal line, as the simulated library journals a call, the replay
// answers one and the tracer traces one: "Name arg ... -> result", a
// pointer as ptr or null; a line of the library's own is "@Event detail".
// TraceReader.* beside it reads the lines back.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "ReceiverApi.h"

namespace standin {

// A pointer argument: given, or null; and what stands between a call and its result.
inline constexpr std::string_view kPointer = "ptr";
inline constexpr std::string_view kNoPointer = "null";
inline constexpr std::string_view kResultMark = "->";

// A line built in place, with no allocation while it fits its buffer, as
// every traced call does; a longer one (an event naming a long path) goes on
// in a string of its own.
class LineText {
public:
    LineText() = default;
    LineText(const LineText&) = delete;
    LineText& operator=(const LineText&) = delete;

    LineText& operator<<(std::string_view text) {
        if (spilled_ || text.size() > sizeof buffer_ - size_) return Spill(text);
        std::memcpy(buffer_ + size_, text.data(), text.size());
        size_ += text.size();
        return *this;
    }
    LineText& operator<<(char c) { return *this << std::string_view(&c, 1); }

    std::string_view View() const { return spilled_ ? std::string_view(long_) : std::string_view(buffer_, size_); }
    std::size_t Size() const { return spilled_ ? long_.size() : size_; }
    // Back to what it held at an earlier Size().
    void Truncate(std::size_t size);

private:
    LineText& Spill(std::string_view text);

    char buffer_[1024];
    std::size_t size_ = 0;
    bool spilled_ = false;
    std::string long_;
};

// An argument or a result as the journal shows it: an integer in decimal (as
// std::to_string writes it), a pointer as ptr or null.
class ArgumentText {
public:
    template <typename Number>
        requires std::is_integral_v<Number>
    explicit ArgumentText(Number value) {
        if constexpr (std::is_same_v<Number, bool>) {
            text_[0] = value ? '1' : '0';
            size_ = 1;
        } else {
            size_ = static_cast<std::size_t>(std::to_chars(text_, text_ + sizeof text_, value).ptr - text_);
        }
    }
    explicit ArgumentText(const void* pointer) : fixed_(pointer != nullptr ? kPointer : kNoPointer) {}
    explicit ArgumentText(CodecCallback callback) : ArgumentText(reinterpret_cast<const void*>(callback)) {}

    std::string_view View() const { return fixed_.empty() ? std::string_view(text_, size_) : fixed_; }

private:
    char text_[24];  // the longest 64-bit integer, with its sign
    std::size_t size_ = 0;
    std::string_view fixed_;
};

inline LineText& operator<<(LineText& line, const ArgumentText& argument) { return line << argument.View(); }

// A time in units of PerUnit nanoseconds, rounded (half up) to Digits after
// the point: what printf's "%.<Digits>f" writes of it in a double, the
// trace's times, without the doubles.
template <std::int64_t PerUnit, int Digits>
void AddFixedPoint(LineText& line, std::int64_t nanoseconds) {
    constexpr std::int64_t kScale = [] {
        std::int64_t scale = 1;
        for (int i = 0; i < Digits; ++i) scale *= 10;
        return scale;
    }();
    constexpr std::int64_t kStep = PerUnit / kScale;
    if (nanoseconds < 0) {
        line << '-';
        nanoseconds = -nanoseconds;
    }
    const std::int64_t steps = (nanoseconds + kStep / 2) / kStep;
    line << ArgumentText(steps / kScale) << '.';
    char fraction[Digits];
    std::int64_t rest = steps % kScale;
    for (int i = Digits - 1; i >= 0; --i, rest /= 10) fraction[i] = static_cast<char>('0' + rest % 10);
    line << std::string_view(fraction, Digits);
}

template <typename Number>
    requires std::is_integral_v<Number>
std::string Argument(Number value) {
    return std::string(ArgumentText(value).View());
}
std::string Argument(const void* pointer);
std::string Argument(CodecCallback callback);

// The parts of a call's line, appended: an argument after the entry point's
// name or the arguments before it, the result after them.
inline void AddArgument(LineText& line, std::string_view argument) { line << ' ' << argument; }
inline void AddResult(LineText& line, std::string_view result) { line << ' ' << kResultMark << ' ' << result; }

// "Name arg ...", appended, of the call's own arguments.
template <typename... Arguments>
void AppendCall(LineText& line, const char* entryPoint, const Arguments&... arguments) {
    line << entryPoint;
    (AddArgument(line, ArgumentText(arguments).View()), ...);
}

// "Name arg ...": the call, as the simulated library journals it and a
// replay matches it against the trace.
template <typename... Arguments>
std::string CallText(const char* entryPoint, const Arguments&... arguments) {
    LineText line;
    AppendCall(line, entryPoint, arguments...);
    return std::string(line.View());
}
// "Name arg ... -> result", of the call's CallText.
std::string JournalLine(const std::string& call, const std::string& result);
// "@Event detail", or "@Event" without one; appended, or as a string.
void AppendEvent(LineText& line, const char* event, std::string_view detail);
std::string EventLine(const char* event, const std::string& detail);

}  // namespace standin
