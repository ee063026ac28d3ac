/*
 * Copies a normalised envelope into fixed arrays, encoding curves as byte codes and absent nodes
 * as -1, and rebuilds a curve from its code on request.
 */
#include "BrellinSynth/Envelopes/EnvelopePacket.h"

#include "BrellinSynth/Envelopes/Envelope.h"
#include "BrellinSynth/Envelopes/EnvelopePacketError.h"
#include "Platform/Precondition.h"

#include <cstddef>
#include <type_traits>

namespace brellin {

// Copied whole through lock-free rings: no constructor may allocate or throw.
static_assert(std::is_trivially_copyable_v<EnvelopePacket>);

namespace {

constexpr std::uint8_t customCode = static_cast<std::uint8_t>(EnvelopeCurve::Case::custom);

}  // namespace

EnvelopePacket::EnvelopePacket(const Envelope& envelope) {
    const auto levelCount = static_cast<std::int64_t>(envelope.levels().size());
    // Must come before the copying: the loops below write into fixed arrays without any bounds
    // check of their own.
    if (levelCount > maxLevels)
        throw EnvelopePacketError::tooManyLevels(levelCount, maxLevels);

    _segmentCount = envelope.segmentCount();
    const auto segments = static_cast<std::size_t>(_segmentCount);
    for (std::size_t i = 0; i < envelope.levels().size(); ++i) _levels[i] = envelope.levels()[i];
    for (std::size_t i = 0; i < segments; ++i) {
        _durations[i] = envelope.durations()[i];
        const EnvelopeCurve& curve = envelope.curves()[i];
        _curveKinds[i] = static_cast<std::uint8_t>(curve.curveCase());
        _curveParams[i] = curve.isCustom() ? curve.parameter() : 0.0;
    }
    _loopNode = envelope.loopNode().value_or(-1);
    // Shifted from a level index to a segment index: release node 2 is stored as 1, the segment
    // ending on level 2. The envelope admits release nodes from 1 up, so the smallest stored value
    // is 0 and -1 can only mean none.
    _releaseNode = envelope.releaseNode() ? *envelope.releaseNode() - 1 : -1;
    _totalDuration = envelope.totalDuration();
}

EnvelopeCurve EnvelopePacket::curve(std::int64_t index) const {
    // Checked against the capacity, not the segment count: an unused slot within range holds code
    // 0 and reads back as `lin`.
    platform::precondition(index >= 0 && index < maxSegments, "EnvelopePacket::curve: segment index out of range");
    const auto i = static_cast<std::size_t>(index);
    if (_curveKinds[i] < customCode)
        return EnvelopeCurve::named(static_cast<EnvelopeCurve::Case>(_curveKinds[i]));
    return EnvelopeCurve::custom(_curveParams[i]);
}

}  // namespace brellin
