/*
 * Overwrites buses with a source's signal, over the whole segment at audio rate or with the last
 * sample at control rate. make() builds the writer and registers it as a root, and computeSamples
 * checks the count and leaves the writing to the shared base in replace mode.
 */
#include "BrellinSynth/Generators/Bus/ReplaceOut.h"

#include "BrellinSynth/Engine/RootRegistration.h"
#include "BrellinSynth/Generators/Bus/BusIndex.h"

#include <utility>

namespace brellin::ReplaceOut {

// Registers only after the constructor has accepted the bus, so a control bus stops the program
// first.
std::shared_ptr<Audio> Audio::make(ValidBus bus, ValidGeneratorInput source) {
    auto generator = std::make_shared<Audio>(Passkey(), bus, std::move(source));
    registerRootGenerator(generator);
    return generator;
}

Audio::Audio(Passkey, const ValidBus& bus, ValidGeneratorInput source)
    : AudioGenerator(1),
      Base(bus_detail::audioWriterBus(bus, "ReplaceOut.Audio needs an audio bus, not a control bus"), std::move(source)) {}

// A constant source has no generator to ask and counts as one channel.
int Audio::outputChannelCount() const {
    return _source.isGenerator() ? _source.generator()->outputChannelCount() : 1;
}

double Audio::floatValue(const SynthGraph& graph) {
    (void)graph;
    return 0.0;
}

std::int64_t Audio::intValue(const SynthGraph& graph) {
    (void)graph;
    return 0;
}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    return writeAudio(graph, count, Write::replace, "ReplaceOut.Audio: segment outside the block");
}

std::shared_ptr<Control> Control::make(ValidBus bus, ValidGeneratorInput source) {
    auto generator = std::make_shared<Control>(Passkey(), bus, std::move(source));
    registerRootGenerator(generator);
    return generator;
}

// The reference's width sizes the result buffer, and _channels is read back from it, so
// writeControl never asks for a channel the buffer lacks.
Control::Control(Passkey, const ValidBus& bus, ValidGeneratorInput source)
    : BlockRateControlGenerator(
          bus_detail::controlWriterChannels(bus, "ReplaceOut.Control needs a control bus, not an audio bus")),
      Base(bus, std::move(source)),
      _channels(_result.channelCount()) {}

double Control::floatValue(const SynthGraph& graph) { return controlBusValue(graph); }

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    return writeControl(graph, count, Write::replace, _result, _channels);
}

}  // namespace brellin::ReplaceOut
