#pragma once
// A mono signal placed in a two-channel field by the equal-power law: channel
// 0 the left side, channel 1 the right, each also a generator of its own.
//
//   auto panned = std::make_shared<Pan2>(Pan2::Parameters{.input = voice, .pan = position});
//   auto left = panned->left();     // channel 0
//   auto right = panned->right();   // channel 1
//
// For a pan p the angle is (max(p, -1) + 1) pi/4 below 1, pi/2 otherwise (p at
// or beyond 1, or NaN); left = x cos, right = x sin, in double precision. So
// -1 gives (1, 0), 0 gives sqrt(1/2) on each side, and +1 leaves cos(pi/2),
// about 6.1e-17, of the signal on the left, not an exact zero. A constant pan
// (or a generator that gives no channel, read once per block) costs one sine
// and cosine per block; a generator pan is followed sample by sample, so a
// control-rate pan glides across the block on its ramp.
//
// Only channel 0 of the input is panned. An input that gives no channel reads
// as zeros: the panner then outputs silence (times mul, plus add).
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>

namespace brellin {

namespace ChannelSelect {
class Audio;
}

class Pan2 final : public AudioGenerator, public std::enable_shared_from_this<Pan2> {
public:
    struct Parameters {
        ValidGeneratorInput input;
        /// -1 left ... 1 right.
        ValidGeneratorInput pan;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit Pan2(const Parameters& parameters);

    /// A new one-channel selector of channel 0 (left) or 1 (right) on every
    /// call; all of them share this panner's per-segment result. The panner
    /// must be owned by a shared_ptr.
    std::shared_ptr<ChannelSelect::Audio> left();
    std::shared_ptr<ChannelSelect::Audio> right();

    int outputChannelCount() const override { return 2; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    ValidGeneratorInput _input;
    ValidGeneratorInput _pan;
    bool _panIsGenerator;
    MulAddSpec _mulAdd;
};

}  // namespace brellin
