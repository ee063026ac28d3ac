#pragma once
// An ordered list of single-cycle tables of one length, for the oscillators
// that morph between tables. A plain value: copies share the buffers. The
// factories make new buffers, unbound and without a sample rate; arguments
// outside their limits (no table, a table that is not mono, unequal lengths)
// stop the program, as the buffers' own caller errors do.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace brellin {

class BrellinBuffer;

class WavetableSet {
public:
    /// At least one buffer, every one mono with the first's frame count.
    explicit WavetableSet(std::vector<std::shared_ptr<BrellinBuffer>> buffers);

    const std::vector<std::shared_ptr<BrellinBuffer>>& buffers() const { return _buffers; }
    /// What a morphing oscillator takes.
    operator const std::vector<std::shared_ptr<BrellinBuffer>>&() const { return _buffers; }
    std::int64_t count() const { return static_cast<std::int64_t>(_buffers.size()); }
    /// The frame count every table shares.
    std::int64_t tableSize() const;

    /// `steps` (at least 2) tables from `a` to `b` (mono, one length): table
    /// k is a (1 - w) + b w with w = k / (steps - 1), so the first is `a` and
    /// the last `b`.
    static WavetableSet interpolating(const BrellinBuffer& a, const BrellinBuffer& b, std::int64_t steps);
    /// `count` (at least 1) copies of the mono `source`, table k starting
    /// floor(N k / count) frames in, wrapping round.
    static WavetableSet rotatingPhases(const BrellinBuffer& source, std::int64_t count);
    /// One table of `tableSize` (at least 1) frames per amplitude list, drawn
    /// with fillHarmonics over harmonics 1 ... M; the lists are not empty and
    /// all of one length M, and there is at least one.
    static WavetableSet fromPartialMatrix(std::span<const std::vector<double>> partials, std::int64_t tableSize);

private:
    std::vector<std::shared_ptr<BrellinBuffer>> _buffers;
};

}  // namespace brellin
