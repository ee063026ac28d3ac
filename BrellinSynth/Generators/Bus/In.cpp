/*
 * Reads engine buses into a graph, at audio rate by copying each bus over the segment, at control
 * rate by ramping to the bus's present value. Both readers map channel n to a bus through busIndex
 * and clear their channels from the first missing bus on. The control reader also carries state
 * between computes, the last value read per channel, which is where its next ramp starts.
 * audioChannels builds separate one-channel audio readers and bundles them into an array.
 */
#include "BrellinSynth/Generators/Bus/In.h"

#include "BrellinSynth/Generators/Arrays/GeneratorArray.h"
#include "BrellinSynth/Generators/Bus/BusIndex.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <limits>
#include <memory>
#include <vector>

namespace brellin::In {

using bus_detail::busIndex;

namespace {

// The range is checked before the cast: 4294967297 channels would otherwise typically narrow to an
// int of 1 and pass unnoticed.
int explicitChannels(std::int64_t channels, const char* refusal) {
    platform::precondition(channels >= 1 && channels <= std::numeric_limits<int>::max(), refusal);
    return static_cast<int>(channels);
}

// Returns its argument so that the check can sit inside a constructor's initialiser, ahead of the
// width being taken and the buffer being sized.
const ValidBus& refuseKind(const ValidBus& bus, ValidBus::Kind refused, const char* refusal) {
    platform::precondition(bus.kind() != refused, refusal);
    return bus;
}

}  // namespace

// ---- Audio -------------------------------------------------------------------

Audio::Audio(ValidBus bus)
    : AudioGenerator(bus_detail::channelsOf(
          refuseKind(bus, ValidBus::Kind::control, "In.Audio needs an audio bus, not a control bus"),
          "In.Audio: negative channel count")),
      Base(bus.index(), _result.channelCount()) {}

Audio::Audio(std::int64_t bus, std::int64_t channels)
    : AudioGenerator(explicitChannels(channels, "In.Audio needs at least one channel")),
      Base(bus, _result.channelCount()) {}

// Only a missing engine stops the program here. Missing storage or an offset outside the block
// reads as 0, so with a block of 64 frames an offset of 64 gives 0.0, where computeSamples would
// refuse a bad segment.
double Audio::floatValue(const SynthGraph& graph) {
    platform::precondition(graph.engine != nullptr, "In.Audio read: graph without an engine");
    const GraphEngine& engine = *graph.engine;
    const std::int64_t i = busIndex(_bus, 0, engine.numAudioBuses());
    if (i < 0 || !engine.hasBusStorage() || graph.busOffset < 0 || graph.busOffset >= engine.blockSize()) return 0.0;
    return engine.audioBus(i)[graph.busOffset];
}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    bus_detail::checkSegmentInBlock(graph, count, "In.Audio: segment outside the block");
    const GraphEngine& engine = *graph.engine;
    int n = 0;
    for (; n < _channels; ++n) {
        const std::int64_t i = busIndex(_bus, n, engine.numAudioBuses());
        // Leaves the loop instead of skipping one channel, so a first index of -1 with two
        // channels gives silence on both, even though channel 1 would land on bus 0. n keeps its
        // value, and the loop below clears from there.
        if (i < 0) break;
        platform::vec::convertToDouble(engine.audioBus(i) + graph.busOffset, _result.channel(n), count);
    }
    // Channels past the engine's last bus are silence.
    for (; n < _channels; ++n) platform::vec::clear(_result.channel(n), count);
    return finish(graph, count);
}

// ---- Control -----------------------------------------------------------------

Control::Control(ValidBus bus)
    : BlockRateControlGenerator(bus_detail::channelsOf(
          refuseKind(bus, ValidBus::Kind::audio, "In.Control needs a control bus, not an audio bus"),
          "In.Control: negative channel count")),
      Base(bus.index(), _result.channelCount()),
      _previousOutputValues(static_cast<std::size_t>(_channels), 0.0) {}

Control::Control(std::int64_t bus, std::int64_t channels)
    : BlockRateControlGenerator(explicitChannels(channels, "In.Control needs at least one channel")),
      Base(bus, _result.channelCount()),
      _previousOutputValues(static_cast<std::size_t>(_channels), 0.0) {}

// Channel 0 comes from the base's field, which computeSamples keeps equal to the first vector
// entry. For other channels at() throws std::out_of_range, also for a negative channel, which
// turns into a huge index.
double Control::previousOutputValue(int channel) const {
    if (channel == 0) return _previousOutputValue;
    return _previousOutputValues.at(static_cast<std::size_t>(channel));
}

double Control::floatValue(const SynthGraph& graph) {
    platform::precondition(graph.engine != nullptr, "In.Control read: graph without an engine");
    const GraphEngine& engine = *graph.engine;
    const std::int64_t i = busIndex(_bus, 0, engine.numControlBuses());
    if (i < 0 || engine.controlBuses() == nullptr) return 0.0;
    return engine.controlBuses()[i];
}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    platform::precondition(graph.engine != nullptr && graph.engine->controlBuses() != nullptr,
                           "In.Control: engine without bus storage");
    const GraphEngine& engine = *graph.engine;
    const float* buses = engine.controlBuses();
    // Channel 0's previous value is the one the control interface exposes.
    _previousOutputValues[0] = _previousOutputValue;
    int n = 0;
    for (; n < _channels; ++n) {
        const std::int64_t i = busIndex(_bus, n, engine.numControlBuses());
        if (i < 0) break;
        const double next = buses[i];
        double& previous = _previousOutputValues[static_cast<std::size_t>(n)];
        // The ramp has to be filled before `previous` is overwritten, or it would start at its own
        // target and the step on the bus would be heard. With 0.0 stored and 1.0 on the bus, this
        // compute ramps up to 1.0 and the next one starts from there.
        fillRamp(_result.channel(n), previous, next, count);
        previous = next;
    }
    // Missing channels are cleared, but their stored previous values stay as they were.
    for (; n < _channels; ++n) platform::vec::clear(_result.channel(n), count);
    // Completes the exchange begun above: the base's field goes into entry 0 before the loop and
    // comes back here. If channel 0 has no bus, the value returns unchanged.
    _previousOutputValue = _previousOutputValues[0];
    return finish(graph, count);
}

// ---- Bundles -----------------------------------------------------------------

std::shared_ptr<GeneratorArray> audioChannels(std::int64_t bus, std::int64_t count) {
    platform::precondition(count >= 0, "In.audioChannels: negative channel count");
    platform::precondition(count <= std::numeric_limits<int>::max(), "In.audioChannels: too many channels");
    std::vector<std::shared_ptr<Generator>> readers;
    readers.reserve(static_cast<std::size_t>(count));
    // The overflow test subtracts from the limit instead of adding to `bus`: with `bus` one below
    // the limit, n = 1 reaches the limit itself and n = 2 becomes -1.
    for (std::int64_t n = 0; n < count; ++n) {
        // Past the 64-bit range the bus is outside every engine: read it as silence.
        const std::int64_t index = bus > std::numeric_limits<std::int64_t>::max() - n ? -1 : bus + n;
        // Each reader resolves its own bus, so a missing one does not silence those after it: from
        // bus -1 with a count of 2, the first reader is silent and the second reads bus 0.
        readers.push_back(std::make_shared<Audio>(index, 1));
    }
    return GeneratorArray::make(std::move(readers));
}

// A zero-width reference gives one reader here, because channelsOf returns at least 1; a count of
// 0 passed to the other overload gives an empty array.
std::shared_ptr<GeneratorArray> audioChannels(ValidBus bus) {
    refuseKind(bus, ValidBus::Kind::control, "In.audioChannels needs an audio bus, not a control bus");
    return audioChannels(bus.index(), bus_detail::channelsOf(bus, "In.audioChannels: negative channel count"));
}

}  // namespace brellin::In
