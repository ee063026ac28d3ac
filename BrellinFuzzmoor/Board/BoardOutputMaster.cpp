#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"

#include "BrellinSynth/Buses/AudioBus.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Filters/Lag.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Mixing/CrossFade.h"

namespace fuzzmoor {

using brellin::ValidGeneratorInput;

namespace {

std::shared_ptr<brellin::Lag::Control> lagged(const brellin::UIParam& param, ValidGeneratorInput time) {
    return std::make_shared<brellin::Lag::Control>(brellin::Lag::Parameters{.in = param.node(), .time = time});
}

}  // namespace

BoardOutputMaster::BoardOutputMaster(Buses buses) : _buses(buses) {}

void BoardOutputMaster::build() {
    using brellin::operator*;
    using brellin::operator-;
    const ValidGeneratorInput select = lagged(_selectGain, _crossfadeTime.node());
    const ValidGeneratorInput rig =
        lagged(_rigVolume, bypassLagTime) * ((lagged(_rigMute, bypassLagTime) - 1.0) * -1.0);
    const ValidGeneratorInput dry = input(brellin::AudioBus{_buses.dryInputBus, 1});

    // Each side has bypass lags of its own, as a separate graph would.
    const auto side = [&](int boardBus) -> ValidGeneratorInput {
        const ValidGeneratorInput board = input(brellin::AudioBus{boardBus, 1});
        auto processed = std::make_shared<brellin::CrossFade::Audio>(brellin::CrossFade::Parameters{
            .inA = board,
            .inB = dry,
            .pan = lagged(_boardBypass, bypassLagTime) * bipolarSpan - bipolarOffset});
        auto bypassed = std::make_shared<brellin::CrossFade::Audio>(brellin::CrossFade::Parameters{
            .inA = processed, .inB = dry, .pan = lagged(_rigBypass, bypassLagTime) * bipolarSpan - bipolarOffset});
        return bypassed * select * _masterGain.node() * rig;
    };

    const ValidGeneratorInput left = side(_buses.boardOutputBus);
    if (!_buses.boardOutputBusRight) {
        output(brellin::AudioBus{_buses.outputLeftBus, 1}, left);
        output(brellin::AudioBus{_buses.outputRightBus, 1}, left);
        return;
    }
    const ValidGeneratorInput right = side(*_buses.boardOutputBusRight);
    output(brellin::AudioBus{_buses.outputLeftBus, 1}, left);
    output(brellin::AudioBus{_buses.outputRightBus, 1}, right);
}

}  // namespace fuzzmoor
