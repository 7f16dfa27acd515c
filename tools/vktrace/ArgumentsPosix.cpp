/*
 * Copies main's argument bytes unconverted.
 */
#include "Arguments.h"

std::vector<std::string> CommandLine(int argc, char** argv) {
    // With argc 0, skipping a name would reverse the range.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}
