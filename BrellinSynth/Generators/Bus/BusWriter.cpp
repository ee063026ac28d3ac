/*
 * Writes a source's signal into the engine's buses, either adding to them or overwriting them. A
 * writer is built and registered as a root by makeRoot; after that, a compute pulls the source and
 * writes it, sample by sample for audio, or as the source's last sample for control. The pull, the
 * range checks and the channel loops sit in BusWriter, while the two templates fix the write mode,
 * refuse the wrong kind of bus and choose the result. The audio writer hands on its source's own
 * result; the control writer fills the buffer it owns.
 */
#include "BrellinSynth/Generators/Bus/BusWriter.h"

#include "BrellinSynth/Graph/RootRegistration.h"
#include "BrellinSynth/Generators/Bus/BusIndex.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <utility>

namespace brellin {

using bus_detail::audioWriterBus;
using bus_detail::busIndex;
using bus_detail::controlWriterChannels;

namespace {

/// The users' names for the two kinds of writer: `Out` adds, `ReplaceOut` overwrites.
constexpr const char* byWrite(BusWriter::Write write, const char* add, const char* replace) {
    return write == BusWriter::Write::add ? add : replace;
}

}  // namespace

// ---- BusWriter ---------------------------------------------------------------

BusWriter::BusWriter(const ValidBus& bus, ValidGeneratorInput source)
    : _bus(bus.index()), _source(std::move(source).resolved()), _maxChannels(bus.channelCount()) {}

// The number of buses written is the smaller of the source's channel count and the reference's
// width: four source channels into a reference two wide write two buses and drop the other two.
// For a plain index the width is the largest 64-bit value, so only the source's count ends the
// loop.
BlockResult BusWriter::writeAudio(const SynthGraph& graph, int count, Write write, const char* refusal) {
    // Checked before the pull, so a bad segment stops the program before the source computes
    // anything.
    bus_detail::checkSegmentInBlock(graph, count, refusal);
    // Pulled whatever its kind, so that the writer hands on its source's result;
    // a constant's samples are never read, though: its value is written directly.
    const InputSamples source = _source.readAllowingShortPull(graph, count, true);
    // Channels share one length: a result too short for the segment has no
    // channel worth writing.
    if (!source.isComplete() || count == 0) return source.pulled;

    const std::int64_t busCount = graph.writableAudioBusCount();
    // Narrowed to float once here instead of once per sample; only the constant branch below uses
    // it.
    const float constant = static_cast<float>(_source.constantValue());
    for (int n = 0; n < source.channelCount() && n < _maxChannels; ++n) {
        const std::int64_t i = busIndex(_bus, n, busCount);
        // Skips this channel but keeps going, because a negative first index can still reach real
        // buses: with _bus = -1, channel 0 has no bus and channel 1 goes to bus 0.
        if (i < 0) continue;
        // No busOffset is added to this pointer, so it has to address the segment's first frame
        // already.
        float* const target = graph.audioBusForWriting(i);
        if (_source.isConstant()) {
            if (write == Write::replace)
                platform::vec::fill(constant, target, count);
            else
                platform::vec::addScalar(target, constant, target, count);
        } else if (write == Write::replace) {
            platform::vec::convertToFloat(source.pulledChannel(n), target, count);
        } else {
            platform::vec::addConvertedInto(source.pulledChannel(n), target, count);
        }
    }
    return source.pulled;
}

// Unlike writeAudio, the loop runs over the reference's width and not the source's channels. A
// one-channel source into a reference three wide therefore sets all three buses to the same value.
BlockResult BusWriter::writeControl(const SynthGraph& graph, int count, Write write, const ResultBuffer& out,
                                    int channels) {
    platform::precondition(graph.engine != nullptr && graph.engine->controlBuses() != nullptr,
                           "Control bus writer: engine without bus storage");
    const InputSamples source = _source.readAllowingShortPull(graph, count, true);
    // Returns after the pull but before any bus is touched. In add mode a compute of 0 samples
    // would otherwise raise the bus once more.
    if (count <= 0) return out.view();

    const std::int64_t busCount = graph.engine->numControlBuses();
    for (int n = 0; n < channels; ++n) {
        double* const o = out.channel(n);
        const std::int64_t i = busIndex(_bus, n, busCount);
        double value = 0.0;
        // The order matters: lastSample is asked only when the bus exists, and it supplies `value`
        // for the write below. If either test fails, the output channel is cleared so that it does
        // not keep samples from an earlier compute.
        if (i < 0 || !source.lastSample(n, value)) {
            platform::vec::clear(o, count);
            continue;
        }
        // The output gets the source's value, not the resulting bus value. Adding 0.25 to a bus
        // that holds 0.5 still fills the output channel with 0.25.
        graph.writeControlBus(i, static_cast<float>(value), write == Write::add);
        platform::vec::fill(value, o, count);
    }
    return out.view();
}

// Reads the engine's array directly, without computing the writer. Missing bus storage gives 0
// here, whereas writeControl stops the program for it.
double BusWriter::controlBusValue(const SynthGraph& graph) const {
    platform::precondition(graph.engine != nullptr, "Control bus read: graph without an engine");
    const GraphEngine& engine = *graph.engine;
    const std::int64_t i = busIndex(_bus, 0, engine.numControlBuses());
    if (i < 0 || engine.controlBuses() == nullptr) return 0.0;
    return engine.controlBuses()[i];
}

// std::make_shared needs a public constructor, so the Passkey argument is what keeps outside code
// from building an unregistered writer. Registration follows construction, so a refused bus stops
// the program before anything is registered.
template <class Writer>
std::shared_ptr<Writer> BusWriter::makeRoot(const ValidBus& bus, ValidGeneratorInput source) {
    auto generator = std::make_shared<Writer>(Passkey(), bus, std::move(source));
    registerRootGenerator(generator);
    return generator;
}

// ---- AudioBusWriter ----------------------------------------------------------

template <BusWriter::Write W>
std::shared_ptr<AudioBusWriter<W>> AudioBusWriter<W>::make(ValidBus bus, ValidGeneratorInput source) {
    return makeRoot<AudioBusWriter>(bus, std::move(source));
}

template <BusWriter::Write W>
AudioBusWriter<W>::AudioBusWriter(Passkey, const ValidBus& bus, ValidGeneratorInput source)
    // No buffer of its own: the writer hands on its source's result.
    : AudioGenerator(0),
      BusWriter(audioWriterBus(bus, byWrite(W, "Out.Audio needs an audio bus, not a control bus",
                                            "ReplaceOut.Audio needs an audio bus, not a control bus")),
                std::move(source)) {}

template <BusWriter::Write W>
int AudioBusWriter<W>::outputChannelCount() const {
    return _source.isGenerator() ? _source.generator()->outputChannelCount() : 1;
}

template <BusWriter::Write W>
double AudioBusWriter<W>::floatValue(const SynthGraph& graph) {
    (void)graph;
    return 0.0;
}

template <BusWriter::Write W>
std::int64_t AudioBusWriter<W>::intValue(const SynthGraph& graph) {
    (void)graph;
    return 0;
}

// The cache test has to come first because computing has a side effect: in add mode, a second
// compute for the same segment would add the signal to the bus twice. The qualified call to
// computeSamples skips virtual dispatch.
template <BusWriter::Write W>
BlockResult AudioBusWriter<W>::calculatedSamples(const SynthGraph& graph, int count) {
    if (servedFromCache(graph, count)) return _cachedResult;
    _cachedResult = AudioBusWriter::computeSamples(graph, count);
    return _cachedResult;
}

template <BusWriter::Write W>
BlockResult AudioBusWriter<W>::computeSamples(const SynthGraph& graph, int count) {
    // The segment check in writeAudio bounds `count` by the block.
    return writeAudio(graph, count, W,
                      byWrite(W, "Out.Audio: segment outside the block", "ReplaceOut.Audio: segment outside the block"));
}

// ---- ControlBusWriter --------------------------------------------------------

template <BusWriter::Write W>
std::shared_ptr<ControlBusWriter<W>> ControlBusWriter<W>::make(ValidBus bus, ValidGeneratorInput source) {
    return makeRoot<ControlBusWriter>(bus, std::move(source));
}

// The bus is checked while the first base is being built, before the source is stored. _channels
// can be read from _result because bases are initialised before members.
template <BusWriter::Write W>
ControlBusWriter<W>::ControlBusWriter(Passkey, const ValidBus& bus, ValidGeneratorInput source)
    : BlockRateControlGenerator(
          controlWriterChannels(bus, byWrite(W, "Out.Control needs a control bus, not an audio bus",
                                             "ReplaceOut.Control needs a control bus, not an audio bus"))),
      BusWriter(bus, std::move(source)),
      _channels(_result.channelCount()) {}

template <BusWriter::Write W>
double ControlBusWriter<W>::floatValue(const SynthGraph& graph) {
    return controlBusValue(graph);
}

template <BusWriter::Write W>
BlockResult ControlBusWriter<W>::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    return writeControl(graph, count, W, _result, _channels);
}

// The template bodies exist only in this file, and the header declares these four instantiations
// extern. Another write mode needs a line in both places, or its users will not link.
template class AudioBusWriter<BusWriter::Write::add>;
template class AudioBusWriter<BusWriter::Write::replace>;
template class ControlBusWriter<BusWriter::Write::add>;
template class ControlBusWriter<BusWriter::Write::replace>;

}  // namespace brellin
