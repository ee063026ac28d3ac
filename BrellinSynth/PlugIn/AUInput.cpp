/*
 * Copies one channel of a host input bus from the engine's audio buses into a generator's output,
 * converting float to double. The bus and channel are resolved anew at every segment, so a changed
 * input map takes effect without rebuilding the graph.
 */
#include "BrellinSynth/PlugIn/AUInput.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <limits>
#include <vector>

namespace brellin::AUInput {

namespace {

/// The engine audio bus the reader reads, or -1 for silence.
std::int64_t engineBus(const SynthesisEngine& engine, std::int64_t busIndex, std::int64_t channel) {
    const std::vector<int>& offsets = engine.auInputBusOffsets();
    std::int64_t base = 0;
    // With 2 outputs, 4 inputs and offsets {2, 4}, bus 1 channel 1 resolves to 4 + 1 = 5, the last
    // input in the range 2 to 5.
    if (busIndex < static_cast<std::int64_t>(offsets.size())) {
        base = offsets[static_cast<std::size_t>(busIndex)];
    } else if (busIndex == 0) {
        // Without a map the inputs are taken to follow the outputs directly, and only bus 0 has a
        // known start.
        base = engine.numOutputChannels();
    } else {
        return -1;
    }
    // Past the 64-bit range the channel is outside every engine.
    if (channel > std::numeric_limits<std::int64_t>::max() - base) return -1;
    const std::int64_t index = base + channel;
    const std::int64_t firstInput = engine.numOutputChannels();
    if (index < firstInput || index >= firstInput + engine.numInputChannels() || index >= engine.numAudioBuses())
        return -1;
    return index;
}

}  // namespace

Audio::Audio(Parameters parameters)
    : AudioGenerator(1), _busIndex(parameters.busIndex), _channel(parameters.channel) {
    platform::precondition(_busIndex >= 0, "AUInput.Audio: negative bus index");
    platform::precondition(_channel >= 0, "AUInput.Audio: negative channel");
}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    platform::precondition(graph.engine != nullptr && graph.engine->hasBusStorage() && graph.busOffset >= 0 &&
                               count <= graph.engine->blockSize() - graph.busOffset,
                           "AUInput.Audio: segment outside the block");
    const SynthesisEngine& engine = SynthesisEngine::rendering(graph);
    const std::int64_t index = engineBus(engine, _busIndex, _channel);
    if (index < 0) {
        // The result buffer is reused between segments, so silence has to be written.
        platform::vec::clear(_result.channel(0), count);
    } else {
        // The offset applies only to the source: a segment starting at frame 64 of the block still
        // fills the result from index 0.
        platform::vec::convertToDouble(engine.audioBus(index) + graph.busOffset, _result.channel(0), count);
    }
    return finish(graph, count);
}

}  // namespace brellin::AUInput
