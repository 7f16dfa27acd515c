// The bench's one table: each figure beside its limit, both measured in the
// same run, their ratio, and the target the figure is held to.
#pragma once

#include <string>
#include <vector>

namespace bench {

enum class Target {
    None,          // shown for what it tells; no target is set
    RatioAtMost,   // measured / limit <= Bound
    RatioBelow,    // measured / limit < Bound
    RatioAtLeast,  // measured / limit >= Bound
    ExcessAtMost,  // measured - limit <= Bound, in the figure's unit
};

struct Figure {
    std::string Name;  // what is measured, and against what
    std::string Unit;
    double Measured;
    double Limit;
    Target Kind;
    double Bound;
    // Why the figure could not be measured on this machine; empty when it was.
    std::string NotRun = {};
};

bool Passes(const Figure& figure);

// The median of a figure's runs; 0 when there are none.
double Median(std::vector<double> values);

// The table as text, one figure a line, under a heading.
std::string Render(const std::vector<Figure>& figures);

}  // namespace bench
