#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"

#include "BrellinSynth/Buses/AudioBus.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Filters/Lag.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Mixing/CrossFade.h"

namespace fuzzmoor {

using brellin::ValidGeneratorInput;

namespace {

// `mul` and `add` are the lag's own stage, applied in the pass that fills its
// block rather than by operators with blocks of their own.
std::shared_ptr<brellin::Lag::Control> lagged(const brellin::UIParam& param, ValidGeneratorInput time,
                                              ValidGeneratorInput mul = 1.0, ValidGeneratorInput add = 0.0) {
    return std::make_shared<brellin::Lag::Control>(
        brellin::Lag::Parameters{.in = param.node(), .time = time, .mul = mul, .add = add});
}

}  // namespace

BoardOutputMaster::BoardOutputMaster(Buses buses) : _buses(buses) {}

void BoardOutputMaster::build() {
    using brellin::operator*;
    const ValidGeneratorInput select = lagged(_selectGain, _crossfadeTime.node());
    // (mute - 1) x -1, the subtraction in the mute lag's stage.
    const ValidGeneratorInput rig =
        lagged(_rigVolume, bypassLagTime) * (lagged(_rigMute, bypassLagTime, 1.0, -1.0) * -1.0);
    const ValidGeneratorInput dry = input(brellin::AudioBus{_buses.dryInputBus, 1});

    // Each side has bypass lags of its own, as a separate graph would. Their
    // stage turns 0...1 into the crossfade's position: value x 2 is exact, so
    // the stage gives the very bits that `lag * 2 - 1` would.
    const auto position = [&](const brellin::UIParam& bypass) {
        return lagged(bypass, bypassLagTime, bipolarSpan, -bipolarOffset);
    };
    const auto side = [&](int boardBus) -> ValidGeneratorInput {
        const ValidGeneratorInput board = input(brellin::AudioBus{boardBus, 1});
        auto processed = std::make_shared<brellin::CrossFade::Audio>(
            brellin::CrossFade::Parameters{.inA = board, .inB = dry, .pan = position(_boardBypass)});
        auto bypassed = std::make_shared<brellin::CrossFade::Audio>(
            brellin::CrossFade::Parameters{.inA = processed, .inB = dry, .pan = position(_rigBypass)});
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
