/*
 * Each compute installs at most one waiting envelope, then turns a time into a level by walking
 * the packet's segments from the start, and scales and offsets the result. The walk keeps nothing
 * between calls, so its cost grows with the segments passed and not with how far the time has
 * moved. Both generators share this base and differ in how often they look up. After construction
 * the queue is the one path by which a new envelope reaches the packet the render reads.
 */
#include "BrellinSynth/Generators/Envelopes/EnvelopePoll.h"

#include "BrellinSynth/Envelopes/EnvelopeSegmentCurve.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"

namespace brellin::EnvelopePoll {

// ---- Base ----------------------------------------------------------------------

Base::Base(const Parameters& parameters)
    : _packet(parameters.envelope),
      _time(parameters.time.resolved()),
      _levelScale(parameters.levelScale.resolved()),
      _levelBias(parameters.levelBias.resolved()) {}

bool Base::setEnvelope(const Envelope& envelope) {
    // The packet is built on the calling thread, so an envelope that is too large throws before
    // anything is queued.
    const EnvelopePacket packet(envelope);
    return _envInQueue.enqueue(packet);
}

void Base::drainEnvelopeQueue() {
    // One dequeue per compute: with three envelopes waiting, the third is in force from the third
    // compute on.
    if (std::optional<EnvelopePacket> packet = _envInQueue.dequeue()) _packet = *packet;
}

double Base::level(double time) const {
    const std::int64_t segments = _packet.segmentCount();
    const auto& levels = _packet.levels();
    // Without segments there is only the first level, and the walk below would have no duration to
    // read.
    if (segments < 1 || time <= 0.0) return levels[0];
    if (time >= _packet.totalDuration()) return levels[static_cast<std::size_t>(segments)];
    // Zero-length segments are passed over unless last; a NaN time falls
    // through to the last segment, as the envelope's own look-up does.
    double start = 0.0;
    std::int64_t i = 0;
    double fraction = 1.0;
    for (;; ++i) {
        const double d = _packet.durations()[static_cast<std::size_t>(i)];
        // With durations 1, 0, 2 and time 1.5, the first two are passed with start at 1, and the
        // third gives 0.5 / 2 = 0.25 of the way from levels[2] to levels[3].
        fraction = d > 0.0 ? std::min((time - start) / d, 1.0) : 1.0;
        if (time < start + d || i == segments - 1) break;
        start += d;
    }
    const auto s = static_cast<std::size_t>(i);
    return EnvelopeSegmentCurve(_packet.curve(i)).value(levels[s], levels[s + 1] - levels[s], fraction);
}

// ---- Audio ---------------------------------------------------------------------

Audio::Audio(const Parameters& parameters)
    : AudioGenerator(1),
      Base(parameters),
      _audioTime(_time.isGenerator() && _time.generator()->rate() == ProcessingRate::audio) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    drainEnvelopeQueue();
    const double scale = _levelScale.floatValue(graph);
    const double bias = _levelBias.floatValue(graph);
    double* const out = _result.channel(0);
    if (_audioTime) {
        const InputSamples time = _time.readAllowingShortPull(graph, count, true);
        const double* const t = time.pulledChannel(0);
        const int length = t != nullptr ? time.pulled.length : 0;
        // Samples past a short pull take time 0, and so the envelope's first level, scaled and
        // offset.
        for (int i = 0; i < count; ++i) out[i] = bias + scale * level(i < length ? t[i] : 0.0);
    } else {
        std::fill_n(out, count, bias + scale * level(_time.floatValue(graph)));
    }
    return finish(graph, count);
}

// ---- Control -------------------------------------------------------------------

Control::Control(const Parameters& parameters) : ControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    drainEnvelopeQueue();
    const double time = _time.floatValue(graph);
    const double value = _levelBias.floatValue(graph) + _levelScale.floatValue(graph) * level(time);
    // An empty block writes nothing, but the target below still moves, so the next ramp starts
    // from this value.
    if (count > 0) fillRamp(_result.channel(0), _rampTarget, value, count);
    _rampTarget = value;
    _previousOutputValue = value;
    return finish(graph, count);
}

}  // namespace brellin::EnvelopePoll
