#pragma once
// The amplitude envelope of a signal: a peak follower that rises with an
// attack time constant and falls with a release time constant. The amplifiers'
// supply sag, the auto-wah and the octaver read their signal's level with it.
//
//   auto env = std::make_shared<AmplitudeFollower::Audio>(
//       AmplitudeFollower::Parameters{.in = signal, .attack = 0.02, .release = 0.3});
//
// A time of 0 or below, or NaN, responds at once. A NaN input sample enters
// the envelope and stays in it: the follower does not guard its state.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::AmplitudeFollower {

struct Parameters {
    /// The signal; always pulled, so a constant or a closure gives its samples.
    ValidGeneratorInput in;
    /// Seconds for a rising envelope; a generator gives its block's last sample.
    ValidGeneratorInput attack;
    /// Seconds for a falling envelope; a generator gives its block's last sample.
    ValidGeneratorInput release;
};

/// What both rates store: the inputs and the envelope.
class Base {
public:
    /// The envelope as carried to the next compute.
    double envelope() const { return _prevAmp; }
    const ValidGeneratorInput& input() const { return _input; }

protected:
    explicit Base(const Parameters& parameters);

    struct Coefficients {
        double attack;
        double release;
    };
    /// The two one-pole coefficients for this compute, from the times read
    /// once (attack first) at the engine's sample rate.
    Coefficients coefficients(const SynthGraph& graph, int count) const;

    ValidGeneratorInput _input;
    ValidGeneratorInput _attackInput;
    ValidGeneratorInput _releaseInput;
    bool _attackIsGenerator;
    bool _releaseIsGenerator;
    double _prevAmp = 0.0;
};

/// One envelope value per sample: e = (1 - c) |x| + c e, with the attack
/// coefficient while |x| is above the envelope and the release one otherwise.
/// Missing samples of a short pull read as 0; an input without a channel
/// holds the envelope for the whole block.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// One envelope step per pull, from the block's peak |x| (NaN samples are
/// skipped), ramped to over the pull. The per-sample coefficients are applied
/// once per block, so it responds `count` times more slowly than the audio
/// form. A pull of 0 samples steps nothing.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    double _rampTarget = 0.0;
};

}  // namespace brellin::AmplitudeFollower
