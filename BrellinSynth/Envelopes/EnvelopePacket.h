#pragma once
// An envelope packed into a record of fixed size, with no heap storage, so it
// can travel to the audio thread by value through a lock-free queue and be
// played there without allocating or locking. Packing happens on the control
// side and is the only step that can fail.
#include "BrellinSynth/Envelopes/EnvelopeCurve.h"

#include <array>
#include <cstdint>

namespace brellin {

class Envelope;

class EnvelopePacket {
public:
    static constexpr std::int64_t maxSegments = 32;
    static constexpr std::int64_t maxLevels = maxSegments + 1;

    /// The packet of an envelope without levels: all zeros, no nodes.
    constexpr EnvelopePacket() = default;
    /// Throws `EnvelopePacketError::tooManyLevels` for more than `maxLevels` levels.
    explicit EnvelopePacket(const Envelope& envelope);

    /// Levels 0 ... segmentCount, then zeros.
    const std::array<double, maxLevels>& levels() const { return _levels; }
    /// Segment durations in seconds, then zeros.
    const std::array<double, maxSegments>& durations() const { return _durations; }
    /// Per segment the `EnvelopeCurve::Case` position: 0 ... 7 the named
    /// shapes, 8 custom; then zeros.
    const std::array<std::uint8_t, maxSegments>& curveKinds() const { return _curveKinds; }
    /// Per segment the custom parameter (0 for named shapes), then zeros.
    const std::array<double, maxSegments>& curveParams() const { return _curveParams; }
    std::int64_t segmentCount() const { return _segmentCount; }
    /// The loop node, or -1.
    std::int64_t loopNode() const { return _loopNode; }
    /// The segment that ends on the release node (release node - 1), or -1.
    std::int64_t releaseNode() const { return _releaseNode; }
    double totalDuration() const { return _totalDuration; }

    /// The curve of segment `index` (0 ... maxSegments - 1), as the envelope gave it.
    EnvelopeCurve curve(std::int64_t index) const;

private:
    std::array<double, maxLevels> _levels{};
    std::array<double, maxSegments> _durations{};
    std::array<std::uint8_t, maxSegments> _curveKinds{};
    std::array<double, maxSegments> _curveParams{};
    std::int64_t _segmentCount = 0;
    std::int64_t _loopNode = -1;
    std::int64_t _releaseNode = -1;
    double _totalDuration = 0.0;
};

}  // namespace brellin
