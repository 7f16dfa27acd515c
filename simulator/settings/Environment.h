// The process's environment, as name and value pairs, for the settings to be
// read from. One source file per platform.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sim {

// Names as the environment holds them, e.g. {"VKSIM_SEED", "1"}, in its order.
using Environment = std::vector<std::pair<std::string, std::string>>;

Environment ProcessEnvironment();

}  // namespace sim
