#include "tests/BrellinFuzzmoorUI/Faces/FaceTestPedals.h"

#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinSynth/Generators/Delays/DelayLine.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "tests/support/GuardedRender.h"

#include <cmath>

namespace fuzzmoor::test {

EchoTestPedal::EchoTestPedal(int inputBus, int outputBus)
    : Pedal({.name = typeName, .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

brellin::ValidGeneratorInput EchoTestPedal::effect(const brellin::ValidGeneratorInput& input) {
    return std::make_shared<brellin::DelayLine>(brellin::DelayLine::Parameters{
        .input = input,
        .delay = time.node(),
        .maxDelay = timeRange.upper,
        .sampleRate = sampleRate(),
        .interpolation = brellin::DelayInterpolation::linear,
    });
}

std::vector<PedalKnob> EchoTestPedal::effectKnobs() const { return {{"Time", time.node(), timeRange}}; }

std::vector<TempoSyncableParam> EchoTestPedal::tempoSyncableParams() const {
    return {{"time", "Time", time.node(), TempoSyncableParam::Kind::time, {timeRange.lower, timeRange.upper}}};
}

SteppedTestPedal::SteppedTestPedal(int inputBus, int outputBus)
    : Pedal({.name = typeName, .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

brellin::ValidGeneratorInput SteppedTestPedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    return input * level.node();
}

std::vector<PedalSelectorKnob> SteppedTestPedal::effectSelectors() const {
    std::vector<PedalSelectorKnob::Stop> stops;
    for (const double value : levels) stops.push_back({std::to_string(static_cast<int>(std::lround(value * 100))) + "%", value});
    return {PedalSelectorKnob({.label = "Level", .node = level.node(), .stops = std::move(stops)}),
            PedalSelectorKnob({.label = "Voicing",
                               .node = voicing.node(),
                               .stops = {{"Warm", 0.0}, {"Bright", 1.0}, {"Dark", 2.0}},
                               .rebuildsOnChange = true})};
}

std::vector<PedalSwitch> SteppedTestPedal::effectSwitches() const {
    return {PedalSwitch({.label = "Shape",
                         .node = shape.node(),
                         .options = {{"Sine", 0.0}, {"Tri", 1.0}, {"Saw", 2.0}, {"Sq", 3.0}}}),
            PedalSwitch({.label = "Sync",
                         .node = sync.node(),
                         .options = {{"Free", 0.0}, {"Beat", 1.0}},
                         .tempoDependent = true})};
}

FaceRig::FaceRig()
    : _echo(PedalType(EchoTestPedal::typeName), PedalKind::of<EchoTestPedal>()),
      _stepped(PedalType(SteppedTestPedal::typeName), PedalKind::of<SteppedTestPedal>()),
      _rig([](brellin::SynthesisEngineConfig& config) {
          config.numOutputChannels = 2;
          config.numInputChannels = 1;
          config.controlBlockSize = 64;
      }),
      fuzzmoor(std::make_shared<Fuzzmoor>(_rig.engine, InputSource::liveInput(0))),
      undo(std::make_shared<UndoCoordinator>(fuzzmoor)) {}

FaceRig::~FaceRig() {
    fuzzmoor->teardown();
    if (_rig.engine->isRunning()) {
        _input.step(*_rig.driver);  // the render unlinks what was removed
        _rig.drainFreesAndStop();
    }
}

std::shared_ptr<Pedal> FaceRig::addPedal(const std::string& type) {
    const auto board = fuzzmoor->appendPedal(PedalType(type), fuzzmoor->addBoard());
    return board->pedals().at(0);
}

std::shared_ptr<Pedal> FaceRig::pedal() const { return fuzzmoor->boards.get().at(0)->pedals().at(0); }

void FaceRig::start() { _rig.engine->start(); }

std::vector<float> FaceRig::renderGuarded(int blocks) {
    return guardedRender(*_rig.driver, [&] { return _input.render(*_rig.engine, *_rig.driver, blocks, {0}, {}); })
        .at(0);
}

double rmsDecibels(const std::vector<float>& samples) {
    double sum = 0.0;
    for (const float s : samples) sum += static_cast<double>(s) * s;
    return 10.0 * std::log10(sum / static_cast<double>(samples.size()));
}

}  // namespace fuzzmoor::test
