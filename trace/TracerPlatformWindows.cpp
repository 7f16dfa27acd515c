#include "TracerPlatform.h"

#include <cstdlib>

#include "WindowsText.h"

namespace trace {

std::optional<std::string> EnvironmentText(const char* name) {
    const wchar_t* value = _wgetenv(WideFromUtf8(name).c_str());
    if (value == nullptr) return std::nullopt;
    return Utf8FromWide(value);
}

// The Windows loader checks an image's sections against the file before it
// maps any of them, and refuses a file cut short with its own error (bad
// image format): nothing to add here.
std::optional<std::string> WhyNotWhole(const std::string&) { return std::nullopt; }

}  // namespace trace
