#pragma once
// Reading the engine's buses into a graph. `In::Audio` reads audio buses sample
// by sample; `In::Control` reads control buses once per compute and ramps from
// the value it read last time, so a step on the bus never clicks.
//
// Bus n of the reference is engine bus `bus + n`; a bus outside the engine is
// read as silence, it and every later channel: never an error at run time.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Buses/ValidBus.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace brellin {
class GeneratorArray;
}

namespace brellin::In {

/// What both rates keep: the first bus and how many consecutive buses are read
/// (also the number of output channels).
class Base {
public:
    std::int64_t bus() const { return _bus; }
    int channels() const { return _channels; }

protected:
    Base(std::int64_t bus, int channels) : _bus(bus), _channels(channels) {}

    std::int64_t _bus;
    int _channels;
};

class Audio final : public AudioGenerator, public Base {
public:
    /// From an audio bus (its width, at least 1) or a plain index (one channel).
    /// A control bus or a negative width stops the program.
    explicit Audio(ValidBus bus);
    /// `channels` buses from `bus` on; fewer than 1 stops the program.
    Audio(std::int64_t bus, std::int64_t channels);

    int outputChannelCount() const override { return _channels; }
    /// Bus `bus` at the segment's first frame; 0 outside the engine. Reads the
    /// bus directly, with no compute.
    double floatValue(const SynthGraph& graph) override;
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

class Control final : public BlockRateControlGenerator, public Base {
public:
    /// From a control bus (its width, at least 1) or a plain index (one channel).
    /// An audio bus or a negative width stops the program.
    explicit Control(ValidBus bus);
    /// `channels` buses from `bus` on; fewer than 1 stops the program.
    Control(std::int64_t bus, std::int64_t channels);

    int outputChannelCount() const override { return _channels; }
    /// The current value of control bus `bus`; 0 outside the engine.
    double floatValue(const SynthGraph& graph) override;
    /// Each channel ramps from the value read by the previous compute to the
    /// bus's value now, landing on it at the last sample. previousOutputValue
    /// is channel 0's last value.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    using ControlGenerator::previousOutputValue;
    /// The last value read per channel (channel 0 is previousOutputValue).
    double previousOutputValue(int channel) const;

private:
    std::vector<double> _previousOutputValues;
};

/// `count` one-channel `Audio` readers of buses bus, bus + 1, ... bundled
/// into one multichannel input (mul 1, add 0): channel n comes from bus + n.
/// A count of 0 gives an empty array; a negative count stops the program.
std::shared_ptr<GeneratorArray> audioChannels(std::int64_t bus, std::int64_t count);
/// The same from a bus reference: its index and width as `Audio(ValidBus)`
/// reads them. A control bus stops the program.
std::shared_ptr<GeneratorArray> audioChannels(ValidBus bus);

}  // namespace brellin::In
