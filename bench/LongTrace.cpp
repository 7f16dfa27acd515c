/*
 * Builds a long trace by cutting a sample into head, body and tail, then writing the body again
 * and again between the other two, each copy's times moved further on. The whole sample is read
 * and split before the output is opened, so a sample without a body or a tail leaves the output
 * path untouched.
 */
#include "LongTrace.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace bench {
namespace {

struct Line {
    double Seconds;
    std::string Rest;  // from the thread on
};

void Put(std::FILE* out, const Line& line, double shift) {
    std::fprintf(out, "%.6f %s\n", line.Seconds + shift, line.Rest.c_str());
}

}  // namespace

bool WriteLongTrace(const std::string& sample, std::size_t lines, const std::string& path) {
    std::ifstream in(sample);
    std::vector<Line> head, body, tail;
    for (std::string text; std::getline(in, text);) {
        const auto space = text.find(' ');
        if (space == std::string::npos) return false;
        Line line{std::stod(text.substr(0, space)), text.substr(space + 1)};
        const bool tune = line.Rest.find("| SetFreqPipelined ") != std::string::npos;
        const bool stop = line.Rest.find("| CodecStop ") != std::string::npos;
        // A part once begun is never left for an earlier one: a SetFreqPipelined after the first
        // CodecStop still goes to the tail.
        if (!tail.empty() || stop) {
            tail.push_back(line);
        } else if (!body.empty() || tune) {
            body.push_back(line);
        } else {
            head.push_back(line);
        }
    }
    if (body.empty() || tail.empty()) return false;
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) return false;
    // The extra millisecond keeps neighbouring copies apart: a body from 2.0 to 5.0 s spans 3.001
    // s, so its second copy begins at 5.001.
    const double span = body.back().Seconds - body.front().Seconds + 0.001;
    for (const Line& line : head) Put(out, line, 0);
    // Head and tail count towards the total from the start, so the body's last copy may stop
    // partway.
    std::size_t written = head.size() + tail.size();
    double shift = 0;
    while (written < lines) {
        for (std::size_t i = 0; i < body.size() && written < lines; ++i, ++written) Put(out, body[i], shift);
        shift += span;
    }
    for (const Line& line : tail) Put(out, line, shift - span);
    return std::fclose(out) == 0;
}

}  // namespace bench
