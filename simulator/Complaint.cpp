/*
 * Formats one complaint line and flushes it before returning to the caller.
 */
#include "Complaint.h"

#include <cstdio>

#include "Model.h"

namespace sim {

void Complain(const std::string& text) {
    std::fprintf(stderr, "simulated %s: %s\n", LibraryFile(), text.c_str());
    std::fflush(stderr);
}

}  // namespace sim
