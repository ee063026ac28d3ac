/*
 * Sums several equally wide audio buses into the generator's own result, channel by channel, and
 * passes the sum through the mul/add stage. The width is settled once at construction, and each
 * compute starts again from cleared channels.
 */
#include "BrellinSynth/Generators/Bus/MixIn.h"

#include "BrellinSynth/Generators/Bus/BusIndex.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <limits>
#include <utility>

namespace brellin::MixIn {

namespace {

// The emptiness test must come first, since front() on an empty vector is undefined.
int commonWidth(const std::vector<AudioBus>& buses) {
    platform::precondition(!buses.empty(), "MixIn.Audio needs at least one bus");
    const std::int64_t width = buses.front().channelCount;
    for (const AudioBus& bus : buses)
        platform::precondition(bus.channelCount == width, "MixIn.Audio buses must all have the same channel count");
    platform::precondition(width >= 1 && width <= std::numeric_limits<int>::max(),
                           "MixIn.Audio buses need at least one channel");
    return static_cast<int>(width);
}

}  // namespace

// commonWidth reads the list while the base is being built, which happens before the members, so
// the move into _buses cannot empty it too early.
Audio::Audio(std::vector<AudioBus> buses, ValidGeneratorInput mul, ValidGeneratorInput add)
    : AudioGenerator(commonWidth(buses)),
      _buses(std::move(buses)),
      _chCount(_result.channelCount()),
      _mulAdd(std::move(mul), std::move(add)) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count <= 0) return _result.view();
    bus_detail::checkSegmentInBlock(graph, count, "MixIn.Audio: segment outside the block");
    const GraphEngine& engine = *graph.engine;
    // The loops below only add, so samples left from the previous compute would otherwise stay in
    // the sum.
    for (int c = 0; c < _chCount; ++c) platform::vec::clear(_result.channel(c), count);
    for (const AudioBus& bus : _buses) {
        for (int c = 0; c < _chCount; ++c) {
            const std::int64_t i = bus_detail::busIndex(bus.index, c, engine.numAudioBuses());
            // Only this channel of this bus is left out; the other buses still add to it.
            if (i < 0) continue;
            const float* in = engine.audioBus(i) + graph.busOffset;
            double* out = _result.channel(c);
            for (int j = 0; j < count; ++j) out[j] += static_cast<double>(in[j]);
        }
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::MixIn
