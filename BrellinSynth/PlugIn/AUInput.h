#pragma once
// One channel of one host input bus, read inside a plug-in's graph. The unit
// says where each host input bus starts among the engine's audio buses
// (SynthesisEngine::auInputBusOffsets); before it does, bus 0 is the engine's
// first input channel. A bus or channel the engine has no input for is
// silence, never an error at run time.
#include "BrellinSynth/Graph/AudioGenerator.h"

#include <cstdint>

namespace brellin::AUInput {

class Audio final : public AudioGenerator {
public:
    struct Parameters {
        std::int64_t busIndex = 0;
        std::int64_t channel = 0;
    };

    /// Both at least 0; a negative index stops the program.
    explicit Audio(Parameters parameters);

    std::int64_t busIndex() const { return _busIndex; }
    std::int64_t channel() const { return _channel; }

    int outputChannelCount() const override { return 1; }
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    std::int64_t _busIndex;
    std::int64_t _channel;
};

}  // namespace brellin::AUInput
