#pragma once
// The board's test loop as a benchmark's input: a string plucked three times a
// second through a four-note sequence, scaled by 0.25, rendered once before
// timing and replayed block by block.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Demand/Demand.h"
#include "BrellinSynth/Generators/Demand/DemandSources.h"
#include "BrellinSynth/Generators/Noise/WhiteNoise.h"
#include "BrellinSynth/Generators/Oscillators/Impulse.h"
#include "BrellinSynth/Generators/PhysicalModels/KarplusStrong.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace brellin::bench {

/// `blocks` application blocks of the plucked string.
inline std::vector<double> renderPluckedString(int blocks) {
    auto engine = SynthesisEngine::make(applicationConfig());
    const SynthGraph graph(engine.get(), 0, applicationBlockSize);
    auto impulse = std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = 3.0, .phase = 0.0});
    auto pitch = std::make_shared<Demand::Audio>(Demand::Parameters{
        .trig = impulse,
        .reset = 0.0,
        .demand = std::make_shared<DemandSequence>(std::vector<double>{82.41, 110.0, 146.83, 196.0}, -1)});
    auto noise = std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = 0x5E1EC7ED5017C35AULL});
    auto string = std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
        .exciter = noise, .trigger = impulse, .freq = pitch, .feedback = 0.99, .coef = 0.5, .maxDelay = 0.05});
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(blocks) * applicationBlockSize);
    for (int b = 0; b < blocks; ++b) {
        engine->advanceSegmentSerial();
        const BlockResult block = string->calculatedSamples(graph, applicationBlockSize);
        for (int i = 0; i < applicationBlockSize; ++i) out.push_back(0.25 * block.channel(0)[i]);
    }
    return out;
}

/// Hands out whole application blocks of `samples` in turn, wrapping at the
/// end, without copying, so the source costs next to nothing. `samples` must
/// outlive it.
class ReplayedBlocks final : public AudioGenerator {
public:
    explicit ReplayedBlocks(const std::vector<double>& samples) : AudioGenerator(1) {
        for (std::size_t at = 0; at + applicationBlockSize <= samples.size(); at += applicationBlockSize)
            _channels.push_back(const_cast<double*>(samples.data()) + at);
    }
    BlockResult computeSamples(const SynthGraph&, int count) override {
        checkCount(count);
        const std::size_t block = _next;
        _next = (_next + 1) % _channels.size();
        return BlockResult{&_channels[block], 1, applicationBlockSize};
    }

private:
    std::vector<double*> _channels;
    std::size_t _next = 0;
};

}  // namespace brellin::bench
