#include "TracedArguments.h"

#include <charconv>

namespace sim {

std::string_view TracedArgument(const TracedCall& call, std::size_t n) {
    std::string_view text = call.Call;
    for (std::size_t i = 0; i <= n; ++i) {
        const auto space = text.find(' ');
        if (space == std::string_view::npos) return {};
        text.remove_prefix(space + 1);
    }
    return text.substr(0, text.find(' '));
}

std::int64_t TracedNumber(const TracedCall& call, std::size_t n) {
    const std::string_view text = TracedArgument(call, n);
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace sim
