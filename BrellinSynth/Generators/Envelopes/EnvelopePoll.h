#pragma once
// A breakpoint envelope read as a function of time: the output is the
// envelope's level at the time its time input gives (seconds from the
// envelope's start), scaled and offset. A look-up, not a player: no position,
// no gate, no done action, and loop and release nodes play no part, so the
// time may run backwards, jump or stand still. It agrees with
// Envelope::valueAtTime, its control-side twin.
//
// A new envelope can be sent from one control thread with setEnvelope(); the
// render installs it at its next compute.
#include "BrellinSynth/Envelopes/Envelope.h"
#include "BrellinSynth/Envelopes/EnvelopePacket.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "BrellinSynth/Queues/SPSCQueue.h"

#include <memory>

namespace brellin::EnvelopePoll {

struct Parameters {
    Envelope envelope{};
    /// Seconds from the envelope's start.
    ValidGeneratorInput time = 0.0;
    ValidGeneratorInput levelScale = 1.0;
    ValidGeneratorInput levelBias = 0.0;
};

class Base {
public:
    /// One control thread: false when 4 envelopes already wait. An envelope
    /// of more than 33 levels throws EnvelopePacketError here.
    bool setEnvelope(const Envelope& envelope);
    /// Render thread: installs at most one queued envelope.
    void drainEnvelopeQueue();
    /// The unscaled level at `time` seconds, by the closed form of each curve.
    double level(double time) const;

protected:
    /// Throws EnvelopePacketError for an envelope of more than 33 levels.
    explicit Base(const Parameters& parameters);
    ~Base() = default;

    EnvelopePacket _packet;
    ValidGeneratorInput _time;
    ValidGeneratorInput _levelScale;
    ValidGeneratorInput _levelBias;
    SPSCQueue<EnvelopePacket> _envInQueue{4};
};

/// A look-up per sample when the time input is an audio-rate generator; one
/// value for the block otherwise.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    bool _audioTime;
};

/// One look-up per compute, written as a ramp from the last.
class Control final : public ControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    double _rampTarget = 0.0;
};

}  // namespace brellin::EnvelopePoll
