#pragma once

// The one way a measuring program prints a figure: "metric NAME VALUE UNIT". A figure that cannot be
// true (not a number, below zero, or over the most it can be, such as a delay longer than the run)
// is refused: it is not printed, stderr says why, and the caller fails.

#include <cmath>
#include <cstdio>
#include <limits>

namespace ln::bench
{
struct Figure
{
    const char* name;
    double value;
    const char* unit;
    int decimals = 1;
    double most = std::numeric_limits<double>::infinity();
};

[[nodiscard]] inline bool printMetric (const Figure& f)
{
    const char* refusal = ! std::isfinite (f.value) ? "is not a finite number"
                        : f.value < 0.0           ? "is below zero"
                        : f.value > f.most        ? "is over the most it can be"
                                                  : nullptr;
    if (refusal != nullptr)
    {
        std::fprintf (stderr, "refused: %s %.*f %s %s", f.name, f.decimals, f.value, f.unit, refusal);
        std::fprintf (stderr, f.value > f.most ? ", %g\n" : "\n", f.most);
        return false;
    }
    std::printf ("metric %s %.*f %s\n", f.name, f.decimals, f.value, f.unit);
    std::fflush (stdout);
    return true;
}
} // namespace ln::bench
