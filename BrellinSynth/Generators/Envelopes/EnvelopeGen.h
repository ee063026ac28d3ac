#pragma once
// Plays a breakpoint envelope as a signal, sample-exactly: each segment lasts
// ceil(N) samples (at least one) for N = time scale x duration x rate, its
// first sample at fraction 1/N and its last at fraction 1, exactly the
// segment's end level. Level inputs scale and offset it, a time scale
// stretches it (taking effect from the next segment), and a gate steers its
// loop and release nodes. When the envelope has run out it applies its
// DoneAction.
//
//   auto amp = EnvelopeGen::Audio::make({.envelope = adsr, .gate = gate, .doneAction = DoneAction::freeNode});
//
// Curves are stepped incrementally: a running product for the custom and
// exponential curves, a rotating phasor for sine and welch, the closed form
// (without exp, pow, sin or cos) for the rest. No transcendental call is made
// per sample.
//
// A new envelope can be sent from one control thread at any time with
// setEnvelope(); the render installs it between blocks and goes on at the same
// segment index and position (or the new last segment's start).
//
// The gate is read once per compute, and only when the envelope has a loop or
// a release node. Once it has been read closed the generator stays released
// for life, also across new envelopes. A release node 0 cannot occur: the
// envelope drops a release node outside 1 ... segmentCount, so the packet
// never holds a release segment before the first.
#include "BrellinSynth/Envelopes/Envelope.h"
#include "BrellinSynth/Envelopes/EnvelopePacket.h"
#include "BrellinSynth/Envelopes/EnvelopeSegmentCurve.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/DoneAction.h"
#include "BrellinSynth/Graph/DoneActionWatchable.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "BrellinSynth/Queues/SPSCQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace brellin::EnvelopeGen {

struct Parameters {
    Envelope envelope{};
    /// Multiplies every level.
    ValidGeneratorInput levelScale = 1.0;
    /// Added after scaling.
    ValidGeneratorInput levelBias = 0.0;
    /// Multiplies every duration; 0 or below makes every segment one sample.
    ValidGeneratorInput timeScale = 1.0;
    /// Open while above 0.
    ValidGeneratorInput gate = 1.0;
    DoneAction doneAction = DoneAction::nothing;
};

/// What both rates store and share: the packet, the inputs, the play position.
class Base : public DoneActionWatchable {
public:
    /// Raised when the envelope ran out with DoneAction::freeNode; a new
    /// envelope never lowers it. Read by the autofree worker.
    bool isDone() const override { return _needsFree.load(std::memory_order_acquire); }
    /// The envelope has run out and holds its final level; render side, and for tests.
    bool hasEnded() const { return _ended; }
    DoneAction doneAction() const { return _doneAction; }

    /// One control thread. Packs `envelope` and queues it for the render:
    /// false when 4 already wait (it is then not sent). An envelope of more
    /// than 33 levels throws EnvelopePacketError here; the one playing is untouched.
    bool setEnvelope(const Envelope& envelope);
    /// Render thread: installs at most one queued envelope.
    void drainEnvelopeQueue();

protected:
    /// Throws EnvelopePacketError for an envelope of more than 33 levels.
    explicit Base(const Parameters& parameters);

    /// The inputs of one compute.
    struct Inputs {
        double levelScale = 1.0;
        double levelBias = 0.0;
        double timeScale = 1.0;
        double gate = 1.0;
        double sampleRate = 48000.0;
    };
    Inputs readInputs(const SynthGraph& graph);
    double finalLevel(const Inputs& in) const {
        return in.levelScale * _packet.levels()[static_cast<std::size_t>(_packet.segmentCount())] + in.levelBias;
    }
    double heldLevel(const Inputs& in) const { return in.levelBias + in.levelScale * _heldRawLevel; }

    /// Sets up the current segment's curve constants.
    void prepareSegment(double sampleRate, double timeScale);
    /// One step: the scaled level into `out`, or false when the envelope had
    /// already run out (nothing written).
    bool nextLevel(const Inputs& in, double& out);
    /// The steps of a prepared segment short of its last sample, written into
    /// `out` (at most `count`) in one tight loop (vectorised for lin), each as
    /// nextLevel() gives it; 0 where there is no such run or the closed form serves.
    int curveRun(const Inputs& in, double* out, int count);
    /// The gate closed while holding: on to the segment after the release segment.
    void leaveHold();
    void restart();

    EnvelopePacket _packet;
    ValidGeneratorInput _levelScale;
    ValidGeneratorInput _levelBias;
    ValidGeneratorInput _timeScale;
    ValidGeneratorInput _gate;
    const DoneAction _doneAction;
    std::atomic<bool> _needsFree{false};
    SPSCQueue<EnvelopePacket> _envInQueue{4};

    std::int64_t _currentSegment = 0;
    std::int64_t _samplePos = 0;
    bool _ended = false;
    bool _heldAtRelease = false;
    double _heldRawLevel = 0.0;
    bool _released = false;

    std::int64_t _segCachedIndex = -1;
    double _segCachedSampleRate = -1.0;
    EnvelopeSegmentCurve _segCurve;
    double _segSamples = 0.0;
    double _segStep = 1.0;
    double _segCurrentExp = 1.0;
    double _segEndExp = 1.0;
    double _segDenom = 1.0;
    double _segOscCos = 0.0;
    double _segOscSin = 0.0;
    double _segOscCosStep = 1.0;
    double _segOscSinStep = 0.0;
    double _segRange = 0.0;
    double _segStartLevel = 0.0;
    double _segEndLevel = 0.0;
};

/// One level per sample; the done action applies at the sample where the
/// envelope runs out (`loop` restarts at segment 0 in that same sample).
class Audio final : public AudioGenerator, public Base {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    /// With DoneAction::freeNode it becomes the autofree probe of the
    /// synthesizer being built. Throws EnvelopePacketError.
    static std::shared_ptr<Audio> make(const Parameters& parameters);
    Audio(Passkey, const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// Steps the envelope once per sample of its block and writes the block as a
/// ramp to where it got; at most one new envelope per render segment.
class Control final : public ControlGenerator, public Base {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    static std::shared_ptr<Control> make(const Parameters& parameters);
    Control(Passkey, const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    double _rampTarget = 0.0;
    std::uint64_t _swapSerial = ~std::uint64_t{0};
};

}  // namespace brellin::EnvelopeGen
