#pragma once
// What the table oscillators share: reading a single-cycle table between its
// frames, moving a read position in frames round the table, and the block
// walk that reads then advances once per sample.
//
// A read position p lies in 0 ..< N. Catmull-Rom reads the frames i - 1, i,
// i + 1 and i + 2 around i = floor(p), wrapped round the table. A table whose
// length is a power of two wraps with a mask; any other length wraps by
// subtraction, since every index is at most two tables out.
#include "BrellinSynth/Generators/Math/OptionKinds.h"
#include "BrellinSynth/Generators/Oscillators/OscillatorBase.h"

#include <cmath>
#include <cstdint>

namespace brellin::table_reading {

inline double catmullRom(double p0, double p1, double p2, double p3, double t) {
    return 0.5 * ((3.0 * p1 - p0 - 3.0 * p2 + p3) * t * t * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t +
                  (p2 - p0) * t + 2.0 * p1);
}

/// Frame indices of a power-of-two table, wrapped with its mask.
struct MaskedIndex {
    std::int64_t mask;
    std::int64_t at(std::int64_t i) const { return i & mask; }
    std::int64_t before(std::int64_t i) const { return (i - 1) & mask; }
    std::int64_t after(std::int64_t i, std::int64_t step) const { return (i + step) & mask; }
};

/// Frame indices of a table of any other length `n` (at least 2): a read at
/// 0 <= i < n asks for i - 1 ... i + 2, which one comparison each brings
/// into the table.
struct WrappedIndex {
    std::int64_t n;
    std::int64_t at(std::int64_t i) const { return i; }
    std::int64_t before(std::int64_t i) const { return i == 0 ? n - 1 : i - 1; }
    std::int64_t after(std::int64_t i, std::int64_t step) const { return i + step >= n ? i + step - n : i + step; }
};

/// The table at 0 <= p < N with the interpolation `Kind`.
template <TableInterpolation Kind, class Index>
inline double readAt(const double* frames, Index index, double p) {
    const std::int64_t i = static_cast<std::int64_t>(p);
    if constexpr (Kind == TableInterpolation::none) {
        return frames[index.at(i)];
    } else if constexpr (Kind == TableInterpolation::linear) {
        const double t = p - static_cast<double>(i);
        const double a = frames[index.at(i)];
        return a + (frames[index.after(i, 1)] - a) * t;
    } else {
        const double t = p - static_cast<double>(i);
        return catmullRom(frames[index.before(i)], frames[index.at(i)], frames[index.after(i, 1)],
                          frames[index.after(i, 2)], t);
    }
}

/// Calls body.template operator()<Kind>(index) with the interpolation and
/// the index wrap of a table of `n` frames: a mask for a power of two, else
/// the comparisons.
template <class Body>
inline void withReader(TableInterpolation kind, std::int64_t n, Body&& body) {
    auto withKind = [&](auto index) {
        switch (kind) {
            case TableInterpolation::none: body.template operator()<TableInterpolation::none>(index); break;
            case TableInterpolation::linear: body.template operator()<TableInterpolation::linear>(index); break;
            case TableInterpolation::cubic: body.template operator()<TableInterpolation::cubic>(index); break;
        }
    };
    if ((n & (n - 1)) == 0) withKind(MaskedIndex{n - 1});
    else withKind(WrappedIndex{n});
}

/// The same with the interpolation chosen at run time.
template <class Index>
inline double read(TableInterpolation kind, const double* frames, Index index, double p) {
    switch (kind) {
        case TableInterpolation::none: return readAt<TableInterpolation::none>(frames, index, p);
        case TableInterpolation::linear: return readAt<TableInterpolation::linear>(frames, index, p);
        case TableInterpolation::cubic: return readAt<TableInterpolation::cubic>(frames, index, p);
    }
    return 0.0;
}

/// The table of `n` frames at 0 <= p < n, wrapped as withReader wraps it.
inline double readTable(TableInterpolation kind, const double* frames, std::int64_t n, double p) {
    double value = 0.0;
    withReader(kind, n, [&]<TableInterpolation Kind>(auto index) { value = readAt<Kind>(frames, index, p); });
    return value;
}

/// A read position moved by a finite `increment` frames and wrapped into
/// 0 ..< n: one subtraction for ordinary forward play, fmod for the rest.
inline double advancedFrame(double phase, double increment, double n) {
    double p = phase + increment;
    if (p >= n) p -= n;
    if (p >= n || p < 0.0) {
        p = std::fmod(p, n);
        if (p < 0.0) p += n;
        // A remainder just below 0 rounds up to N when lifted.
        if (p >= n) p = 0.0;
    }
    return p;
}

/// advancedFrame for an increment known to lie in -n < increment < n: the
/// very same numbers, one comparison in the common case.
inline double advancedFrameWithin(double phase, double increment, double n) {
    double p = phase + increment;
    if (p >= n) {
        p -= n;
    } else if (p < 0.0) {
        p += n;
        // A sum just below 0 rounds up to N when lifted.
        if (!(p < n)) p = 0.0;
    }
    return p;
}

/// The same that leaves the phase as it is for a non-finite increment.
inline double advancedFrameIfFinite(double phase, double increment, double n) {
    return std::isfinite(increment) ? advancedFrame(phase, increment, n) : phase;
}

/// A start phase in cycles as a read position in 0 ..< n; a non-finite one
/// starts at 0.
inline double startFrame(double phase, double n) {
    if (!std::isfinite(phase)) return 0.0;
    double p = std::fmod(phase * n, n);
    if (p < 0.0) p += n;
    return p < n ? p : 0.0;
}

/// An offset in cycles plus a running position, reduced into 0 ..< n. A
/// non-finite offset offsets nothing.
inline double offsetFrame(double offsetCycles, double phase, double n) {
    const double offset = offsetCycles * n;
    if (!std::isfinite(offset)) return phase;
    double p = std::fmod(offset + phase, n);
    if (p < 0.0) p += n;
    return p < n ? p : 0.0;
}

/// `v` clamped into 0 ... 1; NaN reads 0.
inline double unitClamped(double v) { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; }

/// Whether a pulled frequency holds one value through all `count` samples
/// (a knob at rest): NaN never does.
inline bool heldThroughout(const BlockFrequency& f, int count) {
    if (f.isConstant() || count < 1 || f.available < count) return false;
    const double first = f.samples[0];
    bool same = true;
    for (int j = 1; j < count; ++j) same &= f.samples[j] == first;
    return same && first == first;
}

/// One read per sample at `phase`, which then moves on by f N / sampleRate
/// frames; a non-finite increment adds nothing.
template <class Read>
inline void render(double* out, int count, const BlockFrequency& f, double& phase, double n, double sampleRate,
                   Read read) {
    double p = phase;
    // A frequency held through the block steps by one increment, the very
    // numbers the per-sample path works out, without a division a sample.
    if (f.isConstant() || heldThroughout(f, count)) {
        double increment = (f.isConstant() ? f.constant : f.samples[0]) * n / sampleRate;
        if (!std::isfinite(increment)) increment = 0.0;
        if (std::abs(increment) < n) {
            for (int j = 0; j < count; ++j) {
                out[j] = read(p);
                p = advancedFrameWithin(p, increment, n);
            }
        } else {
            for (int j = 0; j < count; ++j) {
                out[j] = read(p);
                p = advancedFrame(p, increment, n);
            }
        }
    } else {
        for (int j = 0; j < count; ++j) {
            out[j] = read(p);
            p = advancedFrameIfFinite(p, f.at(j) * n / sampleRate, n);
        }
    }
    phase = p;
}

}  // namespace brellin::table_reading
