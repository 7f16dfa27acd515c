// What the tracer alone needs of the platform. One source file per platform.
#pragma once

#include <optional>
#include <string>

namespace trace {

// The variable's value in UTF-8 (read wide on Windows, so that a path
// outside the ANSI code page comes through whole); none when it is not set.
std::optional<std::string> EnvironmentText(const char* name);

// A look at the maker's library file before it is loaded, for what the
// platform's loader would not refuse but crash on.

// Why the file can't be a whole library, e.g. "it is cut short: ..."; none
// when it looks whole (or is no library the loader would take at all, which
// the loader then says itself).
std::optional<std::string> WhyNotWhole(const std::string& path);

}  // namespace trace
