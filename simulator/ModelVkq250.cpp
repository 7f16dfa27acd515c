/*
 * Gives a library linked with it the VK-Q250's two names.
 */
#include "Model.h"

namespace sim {

const char* ModelName() { return "VK-Q250"; }
const char* LibraryFile() { return "vkq250api.dll"; }

}  // namespace sim
