#pragma once
// What the algorithmic reverbs share: a zero-filled circular line with its
// position, the flush that keeps a decaying tail out of the denormal range,
// and the conversion of a computed length to a size no NaN or overflow can
// turn into a bad index.
#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace brellin::reverb {

/// v, or exactly 0 when |v| is below `floor`.
inline double flushed(double v, double floor = 1e-30) { return std::fabs(v) < floor ? 0.0 : v; }

/// trunc(v), at least `least`, saturating at the largest int (NaN gives `least`).
inline int truncatedLength(double v, int least = 1) {
    const std::int64_t n = saturatingInt64(v);
    if (n < least) return least;
    return n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(n);
}

/// round(v) with halves away from zero, then as truncatedLength.
inline int roundedLength(double v, int least = 1) { return truncatedLength(std::round(v), least); }

/// A circular line: `pos` is the next slot to use.
struct Line {
    explicit Line(int length) : data(static_cast<std::size_t>(length), 0.0), size(length) {}

    /// Moves to the next slot, wrapping at the end.
    void advance() {
        if (++pos == size) pos = 0;
    }
    /// The slot `offset` behind the position (0 <= offset < size).
    double& behind(int offset) {
        const int at = pos - offset;
        return data[static_cast<std::size_t>(at < 0 ? at + size : at)];
    }
    double& current() { return data[static_cast<std::size_t>(pos)]; }

    std::vector<double> data;
    int pos = 0;
    int size;
};

}  // namespace brellin::reverb
