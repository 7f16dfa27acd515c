/*
 * Gives a library linked with it the VK-Q210's two names.
 */
#include "Model.h"

namespace sim {

const char* ModelName() { return "VK-Q210"; }
const char* LibraryFile() { return "vkq210api.dll"; }

}  // namespace sim
