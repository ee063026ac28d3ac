#pragma once
// What the dynamics generators share: how a time in seconds becomes a one-pole
// coefficient, how decaying state is kept free of denormals between blocks,
// and how a refused construction is reported.
#include <cmath>

namespace brellin::dynamics {

/// exp(-1 / (seconds * sampleRate)) for a time above 0; 0 (an instantaneous
/// response) for 0, a negative time or NaN. The test is written so that NaN
/// fails it.
inline double onePoleCoefficient(double seconds, double sampleRate) {
    return seconds > 0.0 ? std::exp(-1.0 / (seconds * sampleRate)) : 0.0;
}

/// Recursive state is carried to the next block as exactly 0 once its
/// magnitude falls below 1e-30, so no denormal survives a block boundary.
/// NaN passes unchanged: a NaN in the state stays there.
inline double flushedState(double value) { return std::fabs(value) < 1e-30 ? 0.0 : value; }

/// Stops the program: "<generator>: <what>, got <value>", the value written
/// locale-free. For constructions the caller's contract forbids.
[[noreturn]] void refuse(const char* generator, const char* what, double value);

}  // namespace brellin::dynamics
