#pragma once
// Sources for the routing generators: an audio generator whose samples come
// from a function of (channel, sample), and whose pull can be made to return
// no channel at all.
#include "BrellinSynth/Graph/AudioGenerator.h"

#include <functional>
#include <utility>

namespace fuzzmoor::test {

class FunctionAudio final : public brellin::AudioGenerator {
public:
    using Samples = std::function<double(int channel, int sample)>;

    FunctionAudio(int channels, Samples samples) : brellin::AudioGenerator(channels), _samples(std::move(samples)) {}
    /// One channel holding `value`.
    explicit FunctionAudio(double value) : FunctionAudio(1, [value](int, int) { return value; }) {}

    int outputChannelCount() const override { return _result.channelCount(); }

    brellin::BlockResult computeSamples(const brellin::SynthGraph&, int count) override {
        checkCount(count);
        ++computes;
        if (returnsNoChannel) return brellin::BlockResult{};
        for (int c = 0; c < _result.channelCount(); ++c)
            for (int i = 0; i < count; ++i) _result.channel(c)[i] = _samples(c, i);
        return _result.view();
    }

    int computes = 0;
    bool returnsNoChannel = false;

private:
    Samples _samples;
};

}  // namespace fuzzmoor::test
