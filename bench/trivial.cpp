// The floor for start-up and memory: a C++ program that writes one line and
// ends, built with the same flags as the programs. Built a second time with
// the C++ runtime linked in, which the programs and the simulated library
// load, to show that runtime's share of the difference.
#include <cstdio>

int main() {
    std::puts("ready");
    return 0;
}
