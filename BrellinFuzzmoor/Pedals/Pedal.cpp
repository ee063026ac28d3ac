/*
 * Joins a kind's wet graph to its buses and to the shared output stage, and derives the control
 * lists, node table and tempo-synced values from what the kind declares. The graph is made once
 * per build, with bus numbers and rates fixed in it, while mix, bypass, level and the kind's
 * controls stay live through parameter nodes. Lookups by position depend on one order: the kind's
 * knobs, Mix, Level, sliders, then advanced knobs. The node table is cached and checked against
 * the rebuild controls on each use.
 */
#include "BrellinFuzzmoor/Pedals/Pedal.h"

#include "BrellinFuzzmoor/Generators/PedalStage.h"
#include "BrellinSynth/Buses/AudioBus.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/MainExecutor.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace fuzzmoor {

using brellin::ValidGeneratorInput;

// The mapping constants exist in both classes; changing them in one alone stops the compile here.
static_assert(Pedal::bipolarSpan == PedalStage::positionSpan && Pedal::bipolarOffset == PedalStage::positionOffset,
              "the stage maps mix and bypass as the pedal says");

namespace {

// A debug check only: with NDEBUG defined the assert disappears, and nothing here locks, so
// callers must keep to the main thread themselves.
void assertMainThread() { assert(platform::isMainThread() && "pedals are used on the main thread only"); }

// Left and right travel on two separate buses of one channel each, not as two channels of one bus.
brellin::AudioBus oneChannel(int bus) { return brellin::AudioBus{bus, 1}; }

}  // namespace

// Only the mix takes its starting value from the kind, so it is set here while bypass and level
// use their defaults in the class.
Pedal::Pedal(Parameters parameters)
    : _mix(this, "_mix", parameters.initialMix),
      _displayName(std::move(parameters.name)),
      _inputBus(parameters.inputBus),
      _outputBus(parameters.outputBus) {}

Pedal::~Pedal() = default;

double Pedal::mix() const {
    assertMainThread();
    return _mix.value();
}

void Pedal::setMix(double value) {
    assertMainThread();
    _mix.set(value);
}

double Pedal::bypass() const {
    assertMainThread();
    return _bypass.value();
}

void Pedal::setBypass(double value) {
    assertMainThread();
    _bypass.set(value);
}

double Pedal::level() const {
    assertMainThread();
    return _level.value();
}

void Pedal::setLevel(double value) {
    assertMainThread();
    _level.set(value);
}

namespace {
// The shared stage's two knobs, which follow the kind's own on the face.
PedalKnob mixKnob(const brellin::UIParam& mix) { return PedalKnob{"Mix", mix.node(), {0.0, 1.0}}; }
PedalKnob levelKnob(const brellin::UIParam& level) { return PedalKnob{"Level", level.node(), {0.0, 1.0}}; }
}  // namespace

// Mix and Level are appended even for a kind that hides its mix control. ccMappableControl()
// counts on exactly these two at the end.
std::vector<PedalKnob> Pedal::knobs() const {
    assertMainThread();
    std::vector<PedalKnob> result = effectKnobs();
    result.push_back(mixKnob(_mix));
    result.push_back(levelKnob(_level));
    return result;
}

// The order here is repeated by the index arithmetic in ccMappableControl(); change both together,
// or stored bindings will reach the wrong control.
std::vector<PedalControl> Pedal::ccMappableControls() const {
    assertMainThread();
    std::vector<PedalControl> result;
    for (const PedalKnob& knob : knobs()) result.push_back(PedalControl{knob.label, knob.node, knob.range});
    for (const PedalSlider& slider : effectSliders())
        result.push_back(PedalControl{slider.label, slider.node, slider.range});
    for (const PedalKnob& knob : advancedKnobs()) result.push_back(PedalControl{knob.label, knob.node, knob.range});
    return result;
}

// Walks the lists by their cached lengths. With three own knobs, two sliders and one advanced
// knob, indexes 0 to 2 are the own knobs, 3 is Mix, 4 Level, 5 and 6 the sliders, 7 the advanced
// knob, and 8 gives none.
std::optional<PedalControl> Pedal::ccMappableControl(std::int64_t index) const {
    assertMainThread();
    if (index < 0) return std::nullopt;
    // The kept node lists have the lengths of the kind's lists.
    const ControlNodes& nodes = controlNodes();
    auto position = static_cast<std::size_t>(index);
    // Captures the position by reference, so it sees the subtractions made below before each later
    // list is tried.
    auto pick = [&position](const auto& controls) {
        const auto& control = controls[position];
        return PedalControl{control.label, control.node, control.range};
    };
    if (position < nodes.knobs.size()) {
        // The subtraction cannot wrap, since knobs() adds two entries even when the kind has none.
        const std::size_t own = nodes.knobs.size() - 2;  // knobs() ends with Mix and Level
        if (position < own) return pick(effectKnobs());
        const PedalKnob shared = position == own ? mixKnob(_mix) : levelKnob(_level);
        return PedalControl{shared.label, shared.node, shared.range};
    }
    position -= nodes.knobs.size();
    if (position < nodes.sliders.size()) return pick(effectSliders());
    position -= nodes.sliders.size();
    if (position < nodes.advancedKnobs.size()) return pick(advancedKnobs());
    return std::nullopt;
}

namespace {

// Keeps one entry per control, null nodes included, so positions in the result match positions in
// the list.
template <typename Control>
std::vector<std::shared_ptr<brellin::UIParamNode>> nodesOf(const std::vector<Control>& controls) {
    std::vector<std::shared_ptr<brellin::UIParamNode>> nodes;
    nodes.reserve(controls.size());
    for (const Control& control : controls) nodes.push_back(control.node);
    return nodes;
}

/// A rebuild control's value as the topology reads it: not finite reads 0.
double topologyValue(const std::shared_ptr<brellin::UIParamNode>& node) {
    // Turning NaN into 0 matters to the cache: NaN is unequal to itself, so a stored NaN would
    // make the table look out of date on every call.
    const double value = node ? node->value() : 0.0;
    return std::isfinite(value) ? value : 0.0;
}

}  // namespace

const Pedal::ControlNodes& Pedal::controlNodes() const {
    assertMainThread();
    // Reading the rebuild controls' nodes is all a call costs while they stand.
    const bool current = _controlNodes.has_value() &&
                         std::all_of(_controlNodesMadeAt.begin(), _controlNodesMadeAt.end(),
                                     [](const TopologyValue& made) { return topologyValue(made.node) == made.value; });
    // For a kind without rebuild controls the comparison runs over an empty list and holds, so its
    // table is made once and kept.
    if (current) return *_controlNodes;
    const std::vector<PedalSwitch> switches = effectSwitches();
    const std::vector<PedalSelectorKnob> selectors = effectSelectors();
    // Old entries must go first; left in, their outdated values would keep the table from ever
    // matching again.
    _controlNodesMadeAt.clear();
    for (const PedalSelectorKnob& selector : selectors)
        if (selector.rebuildsOnChange) _controlNodesMadeAt.push_back({selector.node, topologyValue(selector.node)});
    for (const PedalSwitch& control : switches)
        if (control.rebuildsOnChange) _controlNodesMadeAt.push_back({control.node, topologyValue(control.node)});
    // This calls the kind's list methods, so none of them may call controlNodes() itself: with the
    // table out of date that would recurse without end.
    _controlNodes = ControlNodes{.knobs = nodesOf(knobs()),
                                 .switches = nodesOf(switches),
                                 .sliders = nodesOf(effectSliders()),
                                 .selectors = nodesOf(selectors),
                                 .advancedKnobs = nodesOf(advancedKnobs())};
    return *_controlNodes;
}

// Reads the kind's current lists rather than the cached table, so a rebuild control that appears
// or vanishes changes the length of the result as well as its values.
std::vector<double> Pedal::rebuildTopologyValues() const {
    assertMainThread();
    std::vector<double> result;
    for (const PedalSelectorKnob& selector : effectSelectors())
        if (selector.rebuildsOnChange) result.push_back(topologyValue(selector.node));
    for (const PedalSwitch& control : effectSwitches())
        if (control.rebuildsOnChange) result.push_back(topologyValue(control.node));
    return result;
}

void Pedal::applyTempoSync() {
    assertMainThread();
    // The locked pointer keeps the clock alive until the function returns.
    const std::shared_ptr<brellin::BrellinClock> tempo = _clock.lock();
    if (!tempo) return;
    const double bpm = tempo->bpm();
    // Written as a negated comparison so that a NaN tempo is turned away along with zero and
    // negative ones.
    if (!(bpm > 0.0)) return;
    for (const TempoSyncableParam& param : tempoSyncableParams()) {
        const auto setting = _tempoSync.find(param.key);
        if (setting == _tempoSync.end()) continue;
        const std::optional<NoteDivision> division = setting->second.noteDivision();
        if (!division || !param.node) continue;
        // Written even when equal: the render's target may have moved on its own.
        param.node->update(param.value(*division, bpm).value);
    }
}

// The change is counted even when no clock is set and nothing can be applied. The key is not
// checked: one that matches no syncable parameter is stored, and applyTempoSync() passes over it.
void Pedal::setSync(TempoSync sync, const std::string& key) {
    assertMainThread();
    _tempoSync.insert_or_assign(key, sync);
    _tempoSyncRevision.increment();
    applyTempoSync();
}

bool Pedal::isNodeTempoSynced(const std::shared_ptr<brellin::UIParamNode>& node) const {
    assertMainThread();
    // Answers without building the kind's parameter list when nothing has a sync setting.
    if (!node || _tempoSync.empty()) return false;
    for (const TempoSyncableParam& param : tempoSyncableParams()) {
        if (param.node != node) continue;
        const auto setting = _tempoSync.find(param.key);
        if (setting != _tempoSync.end() && !setting->second.isFree()) return true;
    }
    return false;
}

// With the wet signal equal to the dry one, a kind that overrides no hook still gets the shared
// mix, bypass and level.
ValidGeneratorInput Pedal::effect(const ValidGeneratorInput& input) { return input; }

// Both instances read the same input, so a kind that keeps this default gets its left and right
// difference only from what its effect() does differently per call.
StereoSignal Pedal::wideEffect(const ValidGeneratorInput& input) {
    ValidGeneratorInput left = effect(input);
    ValidGeneratorInput right = effect(input);
    return StereoSignal{std::move(left), std::move(right)};
}

StereoSignal Pedal::stereoEffect(const ValidGeneratorInput& left, const ValidGeneratorInput& right) {
    ValidGeneratorInput wetLeft = effect(left);
    ValidGeneratorInput wetRight = effect(right);
    return StereoSignal{std::move(wetLeft), std::move(wetRight)};
}

// Bus numbers are read here, so wiring set later waits for the next build. Each dry reader serves
// both as the wet graph's input and as the dry leg of the stage.
void Pedal::build() {
    willBuildGraph();
    switch (channelKind()) {
    case PedalChannelKind::mono: {
        const ValidGeneratorInput dry = input(oneChannel(_inputBus));
        outputSide(_outputBus, dry, effect(dry));
        // The right input matters only when there is a right output. With input 4, outputs 6 and 7
        // and no right input, both sides read bus 4.
        if (_outputBusRight) {
            // A second instance of the wet graph, with its own state.
            const ValidGeneratorInput dryRight = input(oneChannel(_inputBusRight.value_or(_inputBus)));
            outputSide(*_outputBusRight, dryRight, effect(dryRight));
        }
        return;
    }
    // Reads the left input bus alone, even if a right one is set. Both wet sides are made in one
    // call; without a right output the right one is simply not wired to a bus.
    case PedalChannelKind::widener: {
        const ValidGeneratorInput dry = input(oneChannel(_inputBus));
        const StereoSignal wet = wideEffect(dry);
        outputSide(_outputBus, dry, wet.left);
        if (_outputBusRight) outputSide(*_outputBusRight, dry, wet.right);
        return;
    }
    // The hook needs two inputs even when only the left output exists, so the right reader is made
    // regardless and falls back to the left bus.
    case PedalChannelKind::stereoNative: {
        const ValidGeneratorInput dryLeft = input(oneChannel(_inputBus));
        const ValidGeneratorInput dryRight = input(oneChannel(_inputBusRight.value_or(_inputBus)));
        const StereoSignal wet = stereoEffect(dryLeft, dryRight);
        outputSide(_outputBus, dryLeft, wet.left);
        if (_outputBusRight) outputSide(*_outputBusRight, dryRight, wet.right);
        return;
    }
    }
}

void Pedal::outputSide(int bus, const ValidGeneratorInput& dry, const ValidGeneratorInput& wet) {
    output(oneChannel(bus), applyChain(dry, wet));
}

ValidGeneratorInput Pedal::applyChain(const ValidGeneratorInput& dry, const ValidGeneratorInput& wet) {
    // The mix crossfade, the bypass slew and crossfade and the level product
    // in one generator: every pedal runs it twice a block per side, so the
    // passes of a graph of five generators over a block at rest would cost
    // more than the pedal's own sound. Only bypass gets a fade of its own: mix
    // and level glide through their nodes.
    const double rate = 1.0 / std::max(minBypassFadeTime, bypassFadeTime());
    // Mix, bypass and level go in as nodes and stay live, but the bypass rate is a plain number
    // fixed until the next build. The default 0.03 s gives about 33.3 per second; a fade time of 0
    // is raised to the minimum, giving 48000 instead of a division by zero.
    return std::make_shared<PedalStage>(PedalStage::Parameters{.dry = dry,
                                                               .wet = wet,
                                                               .mix = _mix.node(),
                                                               .bypass = _bypass.node(),
                                                               .level = _level.node(),
                                                               .bypassRate = rate});
}

}  // namespace fuzzmoor
