#pragma once
// A run of audio buses added into another run, scaled per sample by the
// product of two inputs: bus `from + n` times scale times gain into bus
// `to + n`. One pass where In, two multiplies and Out would make four, for
// routes that many synthesizers run at once (a process's bus through its
// envelope and amplitude to its outputs).
//
// It acts by side effect, so it is a root: it exists only through make(),
// which registers it with the graph being built. Its own result is the factor
// it applied (scale x gain), one channel. A bus outside the engine, read or
// written, is skipped: its channel adds nothing, never an error at run time.
// Inside a parallel branch the writes go to the branch's own buses, as every
// bus writer's do.
#include "BrellinSynth/Buses/AudioBus.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <memory>

namespace brellin::ScaledRoute {

struct Parameters {
    /// The buses read; a width below 1 stops the program.
    AudioBus from;
    /// The first bus written: channel n of `from` is added into bus `to + n`.
    std::int64_t to = 0;
    ValidGeneratorInput scale = 1.0;
    ValidGeneratorInput gain = 1.0;
};

class Audio final : public AudioGenerator {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    /// A new route, registered as a root of the graph being built.
    static std::shared_ptr<Audio> make(const Parameters& p);
    Audio(Passkey, const Parameters& p);

    const AudioBus& from() const { return _from; }
    std::int64_t to() const { return _to; }
    int outputChannelCount() const override { return 1; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    AudioBus _from;
    std::int64_t _to;
    int _channels;
    ValidGeneratorInput _scale;
    bool _scaleIsGenerator;
    ValidGeneratorInput _gain;
    bool _gainIsGenerator;
};

}  // namespace brellin::ScaledRoute
