// How long the next step may be, from the error estimate of the last one.
#pragma once

namespace zelhost {

// A proposal to grow the step by at most this is not taken: the step, and with it the
// factorization, are kept.
inline constexpr double hold_growth_max = 1.2;
inline constexpr double max_shrink = 0.2;

// The factor to the next step for a method of second order (local error with h^3) after a
// step whose error estimate was error (K) against the tolerance (K). An error of 0 (or so
// small that the ratio overflows) lets the step grow as far as it may; an estimate that is
// not a number shrinks it as far.
double step_factor(double error, double tolerance);

// The cube root by Newton's method on +, -, *, / alone: libm's cbrt and pow may round
// differently from one C run time to the next, and the step size reaches the CSV.
// Only for step control, where a few digits do; x must lie in [1/512, 512].
double cube_root(double x);

}  // namespace zelhost
