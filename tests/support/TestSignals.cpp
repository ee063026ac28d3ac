/*
 * Fills blocks from a formula of compute number, channel and frame, and keeps a record of the
 * computes made. The factories differ in their formula and in whether frames count on across
 * blocks or restart at zero.
 */
#include "tests/support/TestSignals.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace fuzzmoor::test {

using brellin::BlockResult;
using brellin::SynthGraph;

TestSource::TestSource(int channels, Formula formula)
    : TestSource(channels, [formula = std::move(formula)](int, int channel, std::int64_t i) {
          return formula(channel, i);
      }) {}

TestSource::TestSource(int channels, ComputeFormula formula)
    : brellin::AudioGenerator(channels), _formula(std::move(formula)) {
    // Recording stops at this capacity, so computeSamples never grows the vector.
    counts.reserve(recordedComputes);
}

std::shared_ptr<TestSource> TestSource::constant(double value, int channels) {
    return std::make_shared<TestSource>(channels, [value](int, std::int64_t) { return value; });
}

std::shared_ptr<TestSource> TestSource::line(std::vector<double> starts, double step) {
    const int channels = static_cast<int>(starts.size());
    return std::make_shared<TestSource>(channels, [starts = std::move(starts), step](int c, std::int64_t i) {
        // Starts {1, 10} with step 0.5 give 12 on channel 1 at frame 4; the ramp restarts with
        // each block unless running is set.
        return starts[static_cast<std::size_t>(c)] + step * static_cast<double>(i);
    });
}

std::shared_ptr<TestSource> TestSource::sine(Sine sine) {
    auto source = std::make_shared<TestSource>(1, [sine](int, std::int64_t n) {
        const double turns = sine.frequency * static_cast<double>(n) / sine.sampleRate;
        return sine.amplitude * std::sin(2.0 * std::numbers::pi * turns + sine.phase);
    });
    // Keeps the phase continuous from one block to the next.
    source->running = true;
    return source;
}

std::shared_ptr<TestSource> TestSource::impulse(Impulse impulse) {
    auto source = std::make_shared<TestSource>(1, [impulse](int, std::int64_t n) {
        return n == impulse.position ? impulse.height : 0.0;
    });
    // Without this the impulse would recur in every block long enough to reach its position.
    source->running = true;
    return source;
}

std::shared_ptr<TestSource> TestSource::recorder(int channels, Returns returns) {
    auto source = std::make_shared<TestSource>(channels, [](int compute, int c, std::int64_t i) {
        // Compute 2, channel 1, frame 3 reads 2103, so a sample tells where it came from while
        // channels stay below 10 and frames below 100.
        return 1000.0 * compute + 100.0 * c + static_cast<double>(i);
    });
    source->returns = returns;
    return source;
}

double TestSource::floatValue(const SynthGraph& graph) {
    return scalar ? *scalar : brellin::AudioGenerator::floatValue(graph);
}

BlockResult TestSource::computeSamples(const SynthGraph&, int count) {
    // A source without channels that hands back none has nothing to check the count against.
    if (returns != Returns::noChannel || _result.channelCount() > 0) checkCount(count);
    ++computes;
    if (counts.size() < counts.capacity()) counts.push_back(count);
    if (log != nullptr) log->push_back(name);
    // After one block of 64 frames the next starts at 64 when running, otherwise at 0; the
    // position advances either way.
    const std::int64_t first = running ? _position : 0;
    _position += count;
    if (returns == Returns::noChannel) return BlockResult{};

    for (int c = 0; c < _result.channelCount(); ++c)
        for (int i = 0; i < count; ++i) _result.channel(c)[i] = _formula(computes, c, first + i);
    // This limit takes precedence over the exact or full view: for a count of 64, a limit of 100
    // gives 64 frames and -1 gives none.
    if (returnsAtMost) return _result.view(std::clamp(*returnsAtMost, 0, count));
    return returns == Returns::exactCount ? _result.view(count) : _result.view();
}

}  // namespace fuzzmoor::test
