/*
 * Turns a step's error estimate into the next step's factor: 0.9 times the cube root of tolerance
 * over error, clamped to [max_shrink, max_growth].
 */
#include "solver/step_control.h"

#include <algorithm>
#include <cmath>

namespace zelhost {

namespace {

constexpr double safety = 0.9;
constexpr double max_growth = 5.0;

double cube(double x) { return x * x * x; }

}  // namespace

double cube_root(double x) {
    double scale = 1.0, y = x;
    // Brings y toward [1, 8] by powers of 8, halving or doubling scale each time; x = 100 gives y
    // = 1.5625 and scale 4.
    for (int i = 0; i < 3 && y > 8.0; ++i) y /= 8.0, scale *= 2.0;
    for (int i = 0; i < 3 && y < 1.0; ++i) y *= 8.0, scale /= 2.0;
    double r = 1.5;  // y in [1, 8): root in [1, 2)
    for (int i = 0; i < 6; ++i) r -= (r * r * r - y) / (3.0 * r * r);
    return r * scale;
}

double step_factor(double error, double tolerance) {
    if (std::isnan(error)) return max_shrink;
    // An error of 0 gives an infinite ratio, which the first test below sends to max_growth.
    const double ratio = tolerance / error;
    // Beyond these the factor is clamped anyway (both within cube_root's range).
    const double grows_fully = cube(max_growth / safety), shrinks_fully = cube(max_shrink / safety);
    if (!(ratio < grows_fully)) return max_growth;
    if (!(ratio > shrinks_fully)) return max_shrink;
    // An error of tolerance / 8 gives ratio 8, cube root 2, factor 1.8.
    return std::min(max_growth, std::max(max_shrink, safety * cube_root(ratio)));
}

}  // namespace zelhost
