/*
 * Adds a run of audio buses into another run, multiplied sample by sample by scale times gain.
 * Each compute first builds that product in the generator's single result channel, then applies it
 * to every routed channel, so all of them share one factor curve.
 */
#include "BrellinSynth/Generators/Bus/ScaledRoute.h"

#include "BrellinSynth/Generators/Bus/BusIndex.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <limits>

namespace brellin::ScaledRoute {

namespace {

int routeWidth(const AudioBus& from) {
    platform::precondition(from.channelCount >= 1 && from.channelCount <= std::numeric_limits<int>::max(),
                           "ScaledRoute.Audio needs at least one channel");
    return static_cast<int>(from.channelCount);
}

}  // namespace

std::shared_ptr<Audio> Audio::make(const Parameters& p) {
    auto generator = std::make_shared<Audio>(Passkey(), p);
    registerRootGenerator(generator);
    return generator;
}

// The two flags are read from _scale and _gain, so those members must be declared ahead of them:
// C++ initialises members in declaration order.
Audio::Audio(Passkey, const Parameters& p)
    : AudioGenerator(1),
      _from(p.from),
      _to(p.to),
      _channels(routeWidth(p.from)),
      _scale(p.scale.resolved()),
      _scaleIsGenerator(_scale.isGenerator()),
      _gain(p.gain.resolved()),
      _gainIsGenerator(_gain.isGenerator()) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    bus_detail::checkSegmentInBlock(graph, count, "ScaledRoute.Audio: segment outside the block");
    double* const factor = _result.channel(0);
    const InputSamples scale = _scale.read(graph, count, _scaleIsGenerator);
    const InputSamples gain = _gain.read(graph, count, _gainIsGenerator);
    scale.copyChannel(0, factor);
    // Three cases: a scalar gain, a gain with samples, and a gain without a usable channel, which
    // makes the factor 0 so that the route adds nothing.
    if (gain.isScalar)
        platform::vec::multiplyScalar(factor, gain.scalar, factor, count);
    else if (const double* g = gain.pulledChannel(0); g != nullptr)
        platform::vec::multiply(factor, g, factor, count);
    else
        platform::vec::clear(factor, count);

    const GraphEngine& engine = *graph.engine;
    const std::int64_t writable = graph.writableAudioBusCount();
    for (int n = 0; n < _channels; ++n) {
        // The source is bounded by the engine's bus count and the target by the graph's writable
        // count; a channel missing on either side is skipped.
        const std::int64_t source = bus_detail::busIndex(_from.index, n, engine.numAudioBuses());
        const std::int64_t target = bus_detail::busIndex(_to, n, writable);
        if (source < 0 || target < 0) continue;
        const float* const in = engine.audioBus(source) + graph.busOffset;
        float* const out = graph.audioBusForWriting(target);
        // With scale 0.5 and gain 0.5 the factor is 0.25, so an input of 0.8 adds 0.2. The product
        // is formed in double and narrowed only for the sum.
        for (int i = 0; i < count; ++i) out[i] += static_cast<float>(static_cast<double>(in[i]) * factor[i]);
    }
    return finish(graph, count);
}

}  // namespace brellin::ScaledRoute
