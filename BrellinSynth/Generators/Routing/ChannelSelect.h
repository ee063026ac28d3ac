#pragma once
// One channel taken out of a multichannel input, as a one-channel generator:
// how a graph reads a single side of a stereo generator. A channel the input
// does not have reads as silence (audio) or as a target of 0 (control), so a
// selector left on a missing channel goes quiet rather than failing.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace brellin::ChannelSelect {

class Audio;
class Control;

std::shared_ptr<Audio> audio(std::shared_ptr<Generator> source, std::int64_t channel);
std::shared_ptr<Control> control(std::shared_ptr<Generator> source, std::int64_t channel);

/// What both rates store: the source and the channel to take from it. A
/// constant source counts as one channel holding the constant.
class Base {
public:
    const ValidGeneratorInput& source() const { return _source; }
    std::int64_t channel() const { return _channel; }

protected:
    Base(ValidGeneratorInput source, std::int64_t channel) : _source(source.resolved()), _channel(channel) {}

    /// Sample 0 of the chosen channel of the source's `count`-sample pull; 0
    /// when the source lacks that channel or the pull holds no sample.
    double firstSampleOfChannel(const SynthGraph& graph, int count) const;
    /// The channel as an index of a pull: -1 (no channel) when out of range.
    int channelIndex() const {
        return _channel >= 0 && _channel <= std::numeric_limits<int>::max() ? static_cast<int>(_channel) : -1;
    }

    ValidGeneratorInput _source;
    std::int64_t _channel;
};

class Audio final : public AudioGenerator, public Base {
public:
    Audio(ValidGeneratorInput source, std::int64_t channel);

    /// The chosen channel's `count` samples, or `count` zeros.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// Reads the chosen channel's first sample once per pull and ramps to it.
class Control final : public BlockRateControlGenerator, public Base {
public:
    Control(ValidGeneratorInput source, std::int64_t channel);

    /// The value a compute would ramp to now (not the last value output).
    double floatValue(const SynthGraph& graph) override;
    /// A ramp from the last value output to the current target over `count`
    /// samples, ending on the target; with `count` 0 only the last value moves.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::ChannelSelect
