// The command line as UTF-8, whatever the platform hands main: on Windows
// the wide command line, so that a file named outside the ANSI code page
// reaches the reader as it is named. One source file per platform.
#pragma once

#include <string>
#include <vector>

// The arguments after the program's name.
std::vector<std::string> CommandLine(int argc, char** argv);
