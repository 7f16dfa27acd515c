// A line for the person at the console, on standard error, named after the
// library: "simulated vkq210api.dll: <text>".
#pragma once

#include <string>

namespace sim {

void Complain(const std::string& text);

}  // namespace sim
