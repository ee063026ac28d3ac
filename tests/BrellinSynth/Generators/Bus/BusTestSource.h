#pragma once
// A source for the bus writers: channel c, sample j holds base[c] + step * j,
// so a test can tell channels and positions apart. Counts its computes.
#include "BrellinSynth/Graph/AudioGenerator.h"

#include <vector>

namespace fuzzmoor::test {

class LineSource final : public brellin::AudioGenerator {
public:
    explicit LineSource(std::vector<double> base, double step = 0.0)
        : brellin::AudioGenerator(static_cast<int>(base.size())), _base(std::move(base)), _step(step) {}

    int outputChannelCount() const override { return _result.channelCount(); }
    brellin::BlockResult computeSamples(const brellin::SynthGraph&, int count) override {
        checkCount(count);
        ++computes;
        for (int c = 0; c < _result.channelCount(); ++c)
            for (int j = 0; j < count; ++j) _result.channel(c)[j] = _base[static_cast<std::size_t>(c)] + _step * j;
        return _result.view();
    }

    /// The sample channel c holds at position j of any compute.
    double at(int c, int j) const { return _base[static_cast<std::size_t>(c)] + _step * j; }

    int computes = 0;

private:
    std::vector<double> _base;
    double _step;
};

}  // namespace fuzzmoor::test
