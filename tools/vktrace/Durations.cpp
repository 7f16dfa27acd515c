#include "Durations.h"

#include <algorithm>
#include <cstdio>

Durations Measure(std::vector<std::int64_t>& ns, std::size_t failed) {
    Durations d;
    d.Calls = ns.size();
    d.Failed = failed;
    if (ns.empty()) return d;
    std::sort(ns.begin(), ns.end());
    for (std::int64_t one : ns) d.TotalNs += one;
    d.MedianNs = ns[(ns.size() - 1) / 2];
    // The smallest duration that at least 99 % of the calls do not exceed.
    d.P99Ns = ns[(ns.size() * 99 + 99) / 100 - 1];
    d.LongestNs = ns.back();
    return d;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Us(std::int64_t ns) { return Fixed(static_cast<double>(ns) / 1e3, 1); }

std::string Seconds(std::int64_t ns) { return Fixed(static_cast<double>(ns) / 1e9, 3); }
