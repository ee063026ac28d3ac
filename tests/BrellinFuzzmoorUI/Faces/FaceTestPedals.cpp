/*
 * Supplies small pedals whose knobs, switches, sliders and selectors can be put on a face, and a
 * rig that plays them through an engine stepped by hand. Each pedal exposes its UIParam nodes
 * through the control lists it returns, so a face and the pedal's signal or tempo settings work on
 * the same node. The rig registers the echo and stepped pedals by type name, after which
 * addPedal() can build them on a new board. Its destructor tears the session down, then renders
 * once more if the engine is running, before frees are drained and the engine stops.
 */
#include "tests/BrellinFuzzmoorUI/Faces/FaceTestPedals.h"

#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinSynth/Generators/Delays/DelayLine.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "tests/support/GuardedRender.h"

#include <cctype>
#include <cmath>
#include <utility>

namespace fuzzmoor::test {

EchoTestPedal::EchoTestPedal(int inputBus, int outputBus)
    : Pedal({.name = typeName, .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

// The delay is given the node itself, not the value it holds now. The longest delay is the knob's
// upper end, 2 s, so the line has room for the knob's whole range; both come from timeRange and
// change together.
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

// This names the same node and limits as the knob above, so syncing to the tempo and turning the
// knob act on one value.
std::vector<TempoSyncableParam> EchoTestPedal::tempoSyncableParams() const {
    return {{"time", "Time", time.node(), TempoSyncableParam::Kind::time, {timeRange.lower, timeRange.upper}}};
}

SteppedTestPedal::SteppedTestPedal(int inputBus, int outputBus)
    : Pedal({.name = typeName, .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

brellin::ValidGeneratorInput SteppedTestPedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    return input * level.node();
}

// The order matters: levelSelector() and voicingSelector() fetch entries 0 and 1 of this list.
std::vector<PedalSelectorKnob> SteppedTestPedal::effectSelectors() const {
    std::vector<PedalSelectorKnob::Stop> stops;
    // The label is the level as a percentage, 0.25 becoming "25%". It is rounded because the
    // product can land just below a whole number, which a plain cast would cut down by one.
    for (const double value : levels) stops.push_back({std::to_string(static_cast<int>(std::lround(value * 100))) + "%", value});
    return {PedalSelectorKnob({.label = "Level", .node = level.node(), .stops = std::move(stops)}),
            PedalSelectorKnob({.label = "Voicing",
                               .node = voicing.node(),
                               .stops = {{"Warm", 0.0}, {"Bright", 1.0}, {"Dark", 2.0}},
                               .rebuildsOnChange = true})};
}

// shapeSwitch() and syncSwitch() take entries 0 and 1, so this order is fixed too.
std::vector<PedalSwitch> SteppedTestPedal::effectSwitches() const {
    return {PedalSwitch({.label = "Shape",
                         .node = shape.node(),
                         .options = {{"Sine", 0.0}, {"Tri", 1.0}, {"Saw", 2.0}, {"Sq", 3.0}}}),
            PedalSwitch({.label = "Sync",
                         .node = sync.node(),
                         .options = {{"Free", 0.0}, {"Beat", 1.0}},
                         .tempoDependent = true})};
}

// The base class is initialised before the members, so shape.name is read before the shape is
// moved into _shape.
ShapedTestPedal::ShapedTestPedal(Shape shape)
    : Pedal({.name = shape.name, .inputBus = 0, .outputBus = 0, .initialMix = 1.0}), _shape(std::move(shape)) {
    // Names are the prefix and a number from 1, so a count of 3 with "K" makes K1, K2 and K3, and
    // a count of 0 makes none. Each parameter is allocated on its own, so pointers to it stay
    // valid when the vector grows.
    const auto add = [this](const std::string& prefix, int count, double value) {
        for (int i = 1; i <= count; ++i)
            _params.push_back(std::make_unique<brellin::UIParam>(this, prefix + std::to_string(i), value));
    };
    add("K", _shape.knobs, 0.5);
    // Switches and selectors start at 0.0, which is the value of their first option or stop, while
    // knobs and sliders start in the middle of 0 to 1.
    add("S", _shape.switches, 0.0);
    add("F", _shape.sliders, 0.5);
    add("Sel", _shape.selectors, 0.0);
    add("A", _shape.advanced, 0.5);
}

// Finds parameters whose name is the prefix followed directly by a digit, in the order they were
// made. The digit check keeps "S" from also matching "Sel1", where an "e" follows.
std::vector<brellin::UIParam*> ShapedTestPedal::params(const std::string& prefix) const {
    std::vector<brellin::UIParam*> found;
    for (const auto& param : _params) {
        const std::string& name = param->memberName();
        // The length is checked first so that there is a character after the prefix to look at.
        // The cast is needed because std::isdigit is undefined for negative char values.
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            std::isdigit(static_cast<unsigned char>(name[prefix.size()])))
            found.push_back(param.get());
    }
    return found;
}

std::vector<PedalKnob> ShapedTestPedal::effectKnobs() const {
    std::vector<PedalKnob> knobs;
    for (brellin::UIParam* param : params("K")) knobs.push_back({param->memberName(), param->node(), {0.0, 1.0}});
    return knobs;
}

std::vector<PedalSwitch> ShapedTestPedal::effectSwitches() const {
    std::vector<PedalSwitch> switches;
    std::vector<PedalSwitch::Option> options;
    for (const std::string& title : _shape.switchOptions)
        options.push_back({title, static_cast<double>(options.size())});
    // Every switch gets its own copy of the one option list, whose values are the titles'
    // positions: "Off" is 0 and "On" is 1.
    for (brellin::UIParam* param : params("S"))
        switches.emplace_back(PedalSwitch::Fields{.label = param->memberName(), .node = param->node(), .options = options});
    return switches;
}

std::vector<PedalSlider> ShapedTestPedal::effectSliders() const {
    std::vector<PedalSlider> sliders;
    for (brellin::UIParam* param : params("F")) sliders.push_back({param->memberName(), param->node(), {0.0, 1.0}});
    return sliders;
}

std::vector<PedalSelectorKnob> ShapedTestPedal::effectSelectors() const {
    std::vector<PedalSelectorKnob> selectors;
    for (brellin::UIParam* param : params("Sel"))
        selectors.emplace_back(PedalSelectorKnob::Fields{
            .label = param->memberName(), .node = param->node(), .stops = {{"One", 0.0}, {"Two", 1.0}, {"Three", 2.0}}});
    return selectors;
}

std::vector<PedalKnob> ShapedTestPedal::advancedKnobs() const {
    std::vector<PedalKnob> knobs;
    for (brellin::UIParam* param : params("A")) knobs.push_back({param->memberName(), param->node(), {0.0, 1.0}});
    return knobs;
}

std::vector<TempoSyncableParam> ShapedTestPedal::tempoSyncableParams() const {
    // Without a knob there is no first parameter, and front() on an empty vector is undefined.
    if (!_shape.syncedKnob || _shape.knobs == 0) return {};
    brellin::UIParam* first = params("K").front();
    return {{first->memberName(), first->memberName(), first->node(), TempoSyncableParam::Kind::time, {0.0, 1.0}}};
}

// Members are built in the order the class declares them: registrations, engine rig, session, then
// undo, each using what came before. They are destroyed in reverse, so the pedal types stay
// registered until the session is gone.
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

// The teardown comes first so that the extra render has removed nodes to unlink, and the frees are
// drained after it. If the engine never started, no render is needed.
FaceRig::~FaceRig() {
    fuzzmoor->teardown();
    if (_rig.engine->isRunning()) {
        _input.step(*_rig.driver);  // the render unlinks what was removed
        _rig.drainFreesAndStop();
    }
}

// The type must be registered by then. Each call adds a board of its own, so after a second call
// pedal() still returns the pedal on the first board.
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
    // Ten times the logarithm of the mean square equals twenty times that of its root: a constant
    // 0.1 has mean square 0.01 and gives -20 dB. Silence gives minus infinity and an empty vector
    // nan.
    return 10.0 * std::log10(sum / static_cast<double>(samples.size()));
}

}  // namespace fuzzmoor::test
