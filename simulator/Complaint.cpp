#include "Complaint.h"

#include <cstdio>

namespace sim {

void Complain(const std::string& text) {
    std::fprintf(stderr, "simulated %s: %s\n", SIM_LIBRARY_FILE, text.c_str());
    std::fflush(stderr);
}

}  // namespace sim
