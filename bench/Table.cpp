/*
 * Turns measured figures into a plain-text table and judges each against its target. Render lays
 * out the rows, taking the target's wording from TargetText and the verdict from Passes, which
 * both switch on the same Kind and so must change together. Median reduces a series of runs to the
 * one value that a Figure holds. Nothing is kept between calls.
 */
#include "Table.h"

#include <algorithm>
#include <cstdio>

namespace bench {
namespace {

// Three significant digits or so: enough for noisy figures.
std::string Number(double value) {
    char text[32];
    // The decimals go by the size without its sign, so -150 prints as "-150" just as 150 prints as
    // "150"; 12.34 gives "12.3" and 1.234 gives "1.23".
    const double size = value < 0 ? -value : value;
    std::snprintf(text, sizeof text, size >= 100 ? "%.0f" : size >= 10 ? "%.1f" : "%.2f", value);
    return text;
}

std::string WithUnit(double value, const std::string& unit) { return Number(value) + " " + unit; }

std::string TargetText(const Figure& figure) {
    char text[32];
    switch (figure.Kind) {
        case Target::None:
            return "-";
        case Target::RatioAtMost:
            std::snprintf(text, sizeof text, "<= %.2f", figure.Bound);
            return text;
        case Target::RatioBelow:
            std::snprintf(text, sizeof text, "< %.2f", figure.Bound);
            return text;
        case Target::RatioAtLeast:
            std::snprintf(text, sizeof text, ">= %.2f", figure.Bound);
            return text;
        case Target::ExcessAtMost:
            // An excess is in the figure's own unit, so the unit is printed with it; the ratio
            // bounds above are bare numbers.
            return "<= +" + WithUnit(figure.Bound, figure.Unit);
    }
    return "-";
}

// Text wider than its column is returned whole, never cut, and pushes the rest of its row to the
// right.
std::string Padded(const std::string& text, std::size_t width, bool right) {
    if (text.size() >= width) return text;
    const std::string fill(width - text.size(), ' ');
    return right ? fill + text : text + fill;
}

}  // namespace

// Takes its own copy, so sorting leaves the caller's runs in their order. An even count averages
// the middle two: 1, 4, 2, 9 gives (2 + 4) / 2 = 3.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

bool Passes(const Figure& figure) {
    const double ratio = figure.Measured / figure.Limit;
    switch (figure.Kind) {
        case Target::None:
            return true;
        case Target::RatioAtMost:
            return ratio <= figure.Bound;
        case Target::RatioBelow:
            return ratio < figure.Bound;
        case Target::RatioAtLeast:
            return ratio >= figure.Bound;
        case Target::ExcessAtMost:
            return figure.Measured - figure.Limit <= figure.Bound;
    }
    return false;
}

std::string Render(const std::vector<Figure>& figures) {
    // Six is the length of the heading "figure", the least this column can be.
    std::size_t nameWidth = 6;
    for (const Figure& figure : figures) nameWidth = std::max(nameWidth, figure.Name.size());

    const auto row = [&](const std::string& name, const std::string& measured,
                         const std::string& limit, const std::string& ratio,
                         const std::string& target, const std::string& result) {
        return Padded(name, nameWidth, false) + "  " + Padded(measured, 11, true) + "  " +
               Padded(limit, 11, true) + "  " + Padded(ratio, 6, true) + "  " +
               Padded(target, 11, false) + "  " + result + "\n";
    };
    std::string text = row("figure", "measured", "limit", "ratio", "target", "result");
    for (const Figure& figure : figures) {
        // A figure that was not run has no meaningful Measured, so neither ratio nor verdict is
        // worked out; the reason takes the place of the result.
        if (!figure.NotRun.empty()) {
            text += row(figure.Name, "not run", WithUnit(figure.Limit, figure.Unit), "-", TargetText(figure),
                        "not run: " + figure.NotRun);
            continue;
        }
        char ratio[16];
        std::snprintf(ratio, sizeof ratio, "%.3f", figure.Measured / figure.Limit);
        // The verdict uses the unrounded ratio: 1.1004 shows as 1.100 and still misses "<= 1.10".
        const char* result = figure.Kind == Target::None ? "-" : Passes(figure) ? "pass" : "miss";
        text += row(figure.Name, WithUnit(figure.Measured, figure.Unit),
                    WithUnit(figure.Limit, figure.Unit), ratio, TargetText(figure), result);
    }
    return text;
}

}  // namespace bench
