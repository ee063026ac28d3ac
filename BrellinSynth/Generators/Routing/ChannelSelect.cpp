#include "BrellinSynth/Generators/Routing/ChannelSelect.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <cstring>
#include <utility>

namespace brellin {

std::shared_ptr<ChannelSelect::Audio> ChannelSelect::audio(std::shared_ptr<Generator> source, std::int64_t channel) {
    return std::make_shared<Audio>(std::move(source), channel);
}

std::shared_ptr<ChannelSelect::Control> ChannelSelect::control(std::shared_ptr<Generator> source,
                                                               std::int64_t channel) {
    return std::make_shared<Control>(std::move(source), channel);
}

double ChannelSelect::Base::firstSampleOfChannel(const SynthGraph& graph, int count) const {
    if (!_source.isGenerator()) return _channel == 0 ? _source.floatValue(graph) : 0.0;
    // The source is pulled whatever the channel, so it runs on as it would
    // for any other reader.
    const BlockResult pulled = _source.calculatedSamples(graph, count);
    if (_channel < 0 || _channel >= pulled.channelCount || pulled.length == 0) return 0.0;
    return pulled.channel(static_cast<int>(_channel))[0];
}

ChannelSelect::Audio::Audio(ValidGeneratorInput source, std::int64_t channel)
    : AudioGenerator(1), Base(std::move(source), channel) {}

BlockResult ChannelSelect::Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* out = _result.channel(0);
    const BlockResult pulled = _source.calculatedSamples(graph, count);
    if (_channel >= 0 && _channel < pulled.channelCount) {
        platform::precondition(pulled.length >= count, "ChannelSelect: the source returned fewer samples than pulled");
        std::memcpy(out, pulled.channel(static_cast<int>(_channel)), sizeof(double) * static_cast<std::size_t>(count));
    } else {
        platform::vec::clear(out, count);
    }
    return _result.view();
}

ChannelSelect::Control::Control(ValidGeneratorInput source, std::int64_t channel)
    : BlockRateControlGenerator(1), Base(std::move(source), channel) {}

namespace {
// Scalar reads have no count of their own: they read the segment, as the
// audio generators' scalar reads do.
int segmentReadLength(const SynthGraph& graph) {
    platform::precondition(graph.engine != nullptr, "ChannelSelect: graph without an engine");
    return graph.segmentLength > 0 ? graph.segmentLength : graph.engine->blockSize();
}
}  // namespace

double ChannelSelect::Control::floatValue(const SynthGraph& graph) {
    return firstSampleOfChannel(graph, segmentReadLength(graph));
}

BlockResult ChannelSelect::Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double target = firstSampleOfChannel(graph, count > 0 ? count : segmentReadLength(graph));
    if (count > 0)
        fillScalarRampedResult(_result.view(), _previousOutputValue, target, count);
    else
        _previousOutputValue = target;
    // Exactly `count` samples are a ramp: a larger pull in the same segment
    // must compute rather than read past it.
    return _result.view(count);
}

}  // namespace brellin
