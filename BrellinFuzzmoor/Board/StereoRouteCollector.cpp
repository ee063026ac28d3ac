/*
 * Mixes two lanes and a dry tap into a left and a right output under four smoothed weights.
 * Control code changes only the weight parameters; the graph made by build() follows their nodes,
 * so switching routes needs no rebuild. The route is not stored: setRoute() writes all four
 * weights and route() picks the largest, so a weight set on its own can change the route reported.
 */
#include "BrellinFuzzmoor/Board/StereoRouteCollector.h"

#include "BrellinSynth/Buses/AudioBus.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Filters/Lag.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "Platform/MainExecutor.h"

#include <cassert>

namespace fuzzmoor {

namespace {

void assertMainThread() { assert(platform::isMainThread() && "routing nodes are driven from the main thread only"); }

}  // namespace

StereoRouteCollector::StereoRouteCollector(Buses buses) : _buses(buses) {}

void StereoRouteCollector::setGainStereo(double value) {
    assertMainThread();
    _gainStereo.set(value);
}

void StereoRouteCollector::setGainLeftSolo(double value) {
    assertMainThread();
    _gainLeftSolo.set(value);
}

void StereoRouteCollector::setGainRightSolo(double value) {
    assertMainThread();
    _gainRightSolo.set(value);
}

void StereoRouteCollector::setGainBypass(double value) {
    assertMainThread();
    _gainBypass.set(value);
}

StereoRoute StereoRouteCollector::route() const {
    // The order must match allStereoRoutes, because the winning index is looked up there.
    const double weights[] = {gainStereo(), gainLeftSolo(), gainRightSolo(), gainBypass()};
    std::size_t best = 0;
    // The strict comparison keeps the earlier route on a tie: (0.5, 0.5, 0, 0) gives stereo, and
    // so do four zeros.
    for (std::size_t i = 1; i < allStereoRoutes.size(); ++i)
        if (weights[i] > weights[best]) best = i;
    return allStereoRoutes[best];
}

void StereoRouteCollector::setRoute(StereoRoute route) {
    assertMainThread();
    // Every weight is written, so one set directly beforehand does not linger in the mix.
    setGainStereo(route == StereoRoute::stereo ? 1.0 : 0.0);
    setGainLeftSolo(route == StereoRoute::leftOnly ? 1.0 : 0.0);
    setGainRightSolo(route == StereoRoute::rightOnly ? 1.0 : 0.0);
    setGainBypass(route == StereoRoute::bypass ? 1.0 : 0.0);
}

void StereoRouteCollector::build() {
    using brellin::operator*;
    using brellin::operator+;
    const auto smoothed = [](const brellin::UIParam& weight) {
        return std::make_shared<brellin::Lag::Control>(
            brellin::Lag::Parameters{.in = weight.node(), .time = routeLagTime});
    };
    const brellin::ValidGeneratorInput left = input(brellin::AudioBus{_buses.inputBusLeft, 1});
    const brellin::ValidGeneratorInput right = input(brellin::AudioBus{_buses.inputBusRight, 1});
    const brellin::ValidGeneratorInput dry = input(brellin::AudioBus{_buses.dryTapBus, 1});
    const brellin::ValidGeneratorInput stereo = smoothed(_gainStereo);
    const brellin::ValidGeneratorInput leftSolo = smoothed(_gainLeftSolo);
    const brellin::ValidGeneratorInput rightSolo = smoothed(_gainRightSolo);
    const brellin::ValidGeneratorInput bypass = smoothed(_gainBypass);
    // One product serves both sides: the render pulls it once a block.
    const brellin::ValidGeneratorInput dryShare = dry * bypass;
    // Each lane appears once per side, with the weights that send it there added up first. With
    // leftOnly at 1 and the rest at 0, both sides carry the left lane. Halfway from stereo to
    // leftOnly, at 0.5 and 0.5, the left side is still L x 1 while the right side is 0.5 x R + 0.5
    // x L.
    output(brellin::AudioBus{_buses.outputBusLeft, 1}, left * (stereo + leftSolo) + right * rightSolo + dryShare);
    output(brellin::AudioBus{_buses.outputBusRight, 1}, right * (stereo + rightSolo) + left * leftSolo + dryShare);
}

}  // namespace fuzzmoor
