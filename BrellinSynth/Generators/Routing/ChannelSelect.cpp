#include "BrellinSynth/Generators/Routing/ChannelSelect.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <utility>

namespace brellin::ChannelSelect {

std::shared_ptr<Audio> audio(std::shared_ptr<Generator> source, std::int64_t channel) {
    return std::make_shared<Audio>(std::move(source), channel);
}

std::shared_ptr<Control> control(std::shared_ptr<Generator> source, std::int64_t channel) {
    return std::make_shared<Control>(std::move(source), channel);
}

double Base::firstSampleOfChannel(const SynthGraph& graph, int count) const {
    // A generator source is pulled whatever the channel, so it runs on as it
    // would for any other reader.
    const InputSamples source = _source.readAllowingShortPull(graph, count, _source.isGenerator());
    if (source.isScalar) return _channel == 0 ? source.scalar : 0.0;
    const double* samples = source.pulledChannel(channelIndex());
    return samples != nullptr && source.pulled.length > 0 ? samples[0] : 0.0;
}

Audio::Audio(ValidGeneratorInput source, std::int64_t channel)
    : AudioGenerator(1), Base(std::move(source), channel) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // Pulled whatever its kind: a closure gives its samples, a constant its value.
    _source.read(graph, count, true).copyChannel(channelIndex(), _result.channel(0));
    return finish(graph, count);
}

Control::Control(ValidGeneratorInput source, std::int64_t channel)
    : BlockRateControlGenerator(1), Base(std::move(source), channel) {}

namespace {
// Scalar reads have no count of their own: they read the segment, as the
// audio generators' scalar reads do.
int segmentReadLength(const SynthGraph& graph) {
    platform::precondition(graph.engine != nullptr, "ChannelSelect: graph without an engine");
    return graph.segmentLength > 0 ? graph.segmentLength : graph.engine->blockSize();
}
}  // namespace

double Control::floatValue(const SynthGraph& graph) {
    return firstSampleOfChannel(graph, segmentReadLength(graph));
}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double target = firstSampleOfChannel(graph, count > 0 ? count : segmentReadLength(graph));
    if (count > 0)
        fillScalarRampedResult(_result.view(), _previousOutputValue, target, count);
    else
        _previousOutputValue = target;
    return finish(graph, count);
}

}  // namespace brellin::ChannelSelect
