// The model that a simulated library stands for: each library is linked with
// one of ModelVkq210.cpp and ModelVkq250.cpp.
#pragma once

namespace sim {

// As the frame names it, e.g. "VK-Q210".
const char* ModelName();
// The maker's file name, e.g. "vkq210api.dll".
const char* LibraryFile();

}  // namespace sim
