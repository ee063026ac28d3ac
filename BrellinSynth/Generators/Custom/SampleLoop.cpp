/*
 * Gives a per-sample body one uniform view of its inputs: each appears as a table of channel
 * pointers, as wide as the result, whether it is a constant, mono or full width. The constructor
 * settles that width, allocates a buffer per input and builds the tables; prepare() then fills or
 * redirects their pointers for a compute and clears the result.
 */
#include "BrellinSynth/Generators/Custom/SampleLoop.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <string>

namespace brellin {

namespace {

int inputChannelCount(const ValidGeneratorInput& input) {
    return input.isGenerator() ? input.generator()->outputChannelCount() : 1;
}

}  // namespace

// An explicit count wins over the widest input, and no inputs at all give 1; without a count,
// inputs of 1 and 2 channels give 2.
int SampleLoopBase::commonChannelCount(const SampleLoopParameters& parameters) {
    std::int64_t channels = 1;
    if (parameters.channelCount) {
        channels = *parameters.channelCount;
    } else if (!parameters.inputs.empty()) {
        // Starts from 0, so inputs that all have no channels fail the check below instead of
        // passing as 1.
        channels = 0;
        for (const auto& input : parameters.inputs)
            channels = std::max<std::int64_t>(channels, inputChannelCount(input.resolved()));
    }
    platform::precondition(channels >= 1 && channels <= 65536, "SampleLoop: the channel count must be 1 ... 65536");
    return static_cast<int>(channels);
}

SampleLoopBase::SampleLoopBase(SampleLoopParameters parameters)
    : AudioGenerator(commonChannelCount(parameters)),
      _channels(_result.channelCount()),
      _mulAdd(std::move(parameters.mul), std::move(parameters.add)) {
    for (std::size_t i = 0; i < parameters.inputs.size(); ++i) {
        ValidGeneratorInput input = parameters.inputs[i].resolved();
        const int channels = inputChannelCount(input);
        // A mono input is spread over all channels by prepare(); other widths have no such
        // mapping, so 2 into 3 stops here.
        if (channels != 1 && channels != _channels)
            platform::preconditionFailure("SampleLoop: input " + std::to_string(i) + " has " +
                                          std::to_string(channels) + " channels; it needs 1 or " +
                                          std::to_string(_channels));
        _inputIsGenerator.push_back(input.isGenerator());
        _inputChannels.push_back(channels);
        _inputs.push_back(std::move(input));
        _expanded.push_back(makeResultBuffer(_channels));
    }
    // Sized before the row addresses are taken: the tables keep them, and a later resize could
    // move the array.
    _channelPointers.resize(_inputs.size() * static_cast<std::size_t>(_channels));
    for (std::size_t i = 0; i < _inputs.size(); ++i) {
        const double** const row = _channelPointers.data() + i * static_cast<std::size_t>(_channels);
        for (int c = 0; c < _channels; ++c) row[c] = _expanded[i].channel(c);
        _inputTables._tables.push_back(row);
    }
}

SampleLoopBase::~SampleLoopBase() = default;

void SampleLoopBase::prepare(const SynthGraph& graph, int count) {
    checkCount(count);
    for (std::size_t i = 0; i < _inputs.size(); ++i) {
        const ResultBuffer& blocks = _expanded[i];
        const double** const pointers = _channelPointers.data() + i * static_cast<std::size_t>(_channels);
        if (!_inputIsGenerator[i]) {
            const double value = _inputs[i].floatValue(graph);
            for (int c = 0; c < _channels; ++c) {
                std::fill_n(blocks.channel(c), count, value);
                pointers[c] = blocks.channel(c);
            }
            continue;
        }
        const InputSamples pulled = _inputs[i].readAllowingShortPull(graph, count, true);
        const bool mono = _inputChannels[i] == 1;
        for (int c = 0; c < _channels; ++c) {
            const double* const from = pulled.pulledChannel(mono ? 0 : c);
            // A null channel counts as 0 samples; a pull of 48 for a count of 64 leaves 16 to fill
            // with zeros.
            const int n = from != nullptr ? std::min(count, pulled.pulled.length) : 0;
            const double*& pointer = pointers[c];
            if (n == count) {
                // Consumers never write what they pull: the body reads the pull in place.
                pointer = from;
                continue;
            }
            double* const to = blocks.channel(c);
            std::copy_n(from != nullptr ? from : to, n, to);
            std::fill(to + n, to + count, 0.0);
            pointer = to;
        }
    }
    // A channel the body leaves unwritten is then silent, not the previous compute's samples.
    for (int c = 0; c < _channels; ++c) std::fill_n(_result.channel(c), count, 0.0);
}

}  // namespace brellin
