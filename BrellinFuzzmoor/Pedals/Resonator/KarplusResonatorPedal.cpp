/*
 * Rings four string models from the input and returns their scaled sum. In effect, an amplitude
 * follower feeds a Schmidt trigger, and that one trigger, together with one feedback and one
 * filter coefficient, drives all four strings; only their frequencies differ. The static helpers
 * turn stored parameter values into a voicing, a tuning and a root note, and are used both for the
 * controls and for the graph. Parameters read with value() become constants of the graph, while
 * those passed as node() stay live.
 */
#include "BrellinFuzzmoor/Pedals/Resonator/KarplusResonatorPedal.h"

#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Dynamics/AmplitudeFollower.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/Max.h"
#include "BrellinSynth/Generators/PhysicalModels/KarplusStrong.h"
#include "BrellinSynth/Generators/Triggers/Schmidt.h"

#include <cmath>

namespace fuzzmoor {

KarplusResonatorPedal::KarplusResonatorPedal(int inputBus, int outputBus)
    : Pedal({.name = "Karplus Resonator", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.5}) {}

// The upper limit 2 is written out, not taken from voicings.size(), so it has to move with the
// table if a voicing is added. Limiting comes before the cast, which is undefined for a negative
// or oversized double.
std::size_t KarplusResonatorPedal::voicingIndex(double value) {
    if (!std::isfinite(value)) return 0;
    const double nearest = std::round(value);
    if (nearest < 1.0) return 0;
    if (nearest > 2.0) return 2;
    return static_cast<std::size_t>(nearest);
}

// Not a plain non-zero test: 0.5 and 1.4 round to 1 and are Pitched, while 2 is Free. NaN compares
// unequal, so it needs no check of its own.
bool KarplusResonatorPedal::isPitched(double value) { return std::round(value) == 1.0; }

int KarplusResonatorPedal::rootNote(double value) {
    if (!std::isfinite(value)) return lowestNote;
    const double nearest = std::round(value);
    // Limiting first keeps the cast to int in range even for huge stored values.
    if (nearest <= lowestNote) return lowestNote;
    if (nearest >= highestNote) return highestNote;
    return static_cast<int>(nearest);
}

// Dividing by 12.0 keeps the fraction of an octave. The default root 57 gives 440 * 2^-1 = 220 Hz.
double KarplusResonatorPedal::noteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Needs a note of 0 or more, since a negative remainder would index outside noteNames; the caller
// here passes 28 to 76.
std::string KarplusResonatorPedal::noteTitle(int note) {
    return std::string(noteNames[static_cast<std::size_t>(note % 12)]) + std::to_string(note / 12 - 1);
}

std::string KarplusResonatorPedal::summary() const {
    return "A bank of tuned strings that ring along with your note — sympathetic sitar shimmer.";
}

std::vector<PedalKnob> KarplusResonatorPedal::effectKnobs() const {
    return {{"Tune", tune.node(), tuneRange},
            {"Sustain", sustain.node(), unitRange},
            {"Tone", tone.node(), unitRange},
            {"Sensitivity", sensitivity.node(), unitRange}};
}

std::vector<PedalSwitch> KarplusResonatorPedal::effectSwitches() const {
    return {PedalSwitch({.label = "Tuning",
                         .node = tuning.node(),
                         .options = {{"Free", 0.0}, {"Pitched", 1.0}},
                         .rebuildsOnChange = true})};
}

std::vector<PedalSelectorKnob> KarplusResonatorPedal::effectSelectors() const {
    std::vector<PedalSelectorKnob::Stop> shapes;
    for (std::size_t v = 0; v < voicings.size(); ++v) shapes.push_back({voicings[v].title, static_cast<double>(v)});
    std::vector<PedalSelectorKnob> selectors;
    selectors.emplace_back(PedalSelectorKnob::Fields{
        .label = "Voicing", .node = voicing.node(), .stops = std::move(shapes), .rebuildsOnChange = true});
    if (isPitched(tuning.value())) {
        std::vector<PedalSelectorKnob::Stop> notes;
        // One stop per semitone, 49 in all, each valued with the MIDI number that rootNote reads
        // back.
        for (int n = lowestNote; n <= highestNote; ++n) notes.push_back({noteTitle(n), static_cast<double>(n)});
        selectors.emplace_back(PedalSelectorKnob::Fields{
            .label = "Root", .node = pitchedNote.node(), .stops = std::move(notes), .rebuildsOnChange = true});
    }
    return selectors;
}

brellin::ValidGeneratorInput KarplusResonatorPedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    using brellin::operator+;
    using brellin::operator-;
    using brellin::operator/;
    const Voicing& shape = voicings[voicingIndex(voicing.value())];
    const bool pitched = isPitched(tuning.value());
    const double root = noteFrequency(rootNote(pitchedNote.value()));
    const auto level = std::make_shared<brellin::AmplitudeFollower::Audio>(
        brellin::AmplitudeFollower::Parameters{.in = input, .attack = envAttackTime, .release = envReleaseTime});
    // The "low" threshold is the larger number, so more Sensitivity means a lower threshold. At
    // 0.5, hi is 0.5 * -0.24 + 0.25 = 0.13 and lo is 0.065; the level must drop below lo before
    // the strings can be triggered again.
    const auto hi = sensitivity.node() * (gateHiThresholdHigh - gateHiThresholdLow) + gateHiThresholdLow;
    const auto trigger = std::make_shared<brellin::Schmidt::Audio>(
        brellin::Schmidt::Parameters{.in = level, .lo = hi * gateLoFactor, .hi = hi});
    // Stays below 1 over the knob's range, so the strings die away; the default 0.7 gives 0.9693.
    const auto feedback = sustain.node() * (feedbackMax - feedbackMin) + feedbackMin;
    const auto coefficient = std::make_shared<brellin::Max::Audio>(
        brellin::Max::Parameters{.a = tone.node() * (coefBright - coefDark) + coefDark, .b = coefFloor});
    // The lag in seconds, to match period. The coefficient runs from 0 to 0.5 over the Tone range,
    // so the divisor stays above zero; 0.5 gives a lag of exactly one sample.
    const auto filterLag = coefficient / ((1.0 - coefficient) * sampleRate());
    std::vector<brellin::ValidGeneratorInput> strings;
    for (std::size_t s = 0; s < shape.ratios.size(); ++s) {
        // The longest period is that of the 0.5 ratio at Tune 40: 1 / 20 Hz = 0.05 s, which fits
        // maxStringDelayTime. Lower ratios or a wider range must keep within that limit.
        const brellin::ValidGeneratorInput period = pitched ? brellin::ValidGeneratorInput(1.0 / (root * shape.ratios[s]))
                                                            : brellin::ValidGeneratorInput(1.0 / (tune.node() * shape.ratios[s]));
        // The lag comes off the period, not the frequency. At 48000 Hz, a 480 Hz string has a
        // period of 100 samples; with a lag of 1 the line is asked for 99, about 484.8 Hz.
        strings.push_back(std::make_shared<brellin::KarplusStrong::Audio>(
            brellin::KarplusStrong::Parameters{.exciter = input,
                                               .trigger = trigger,
                                               .freq = 1.0 / (period - filterLag),
                                               .feedback = feedback,
                                               .coef = coefficient,
                                               .sampleRate = sampleRate(),
                                               .maxDelay = maxStringDelayTime}));
    }
    // Adds exactly four strings, so the size of Voicing::ratios, this sum and bankGain change
    // together. A gain of 1/4 keeps the sum within the peak of the loudest string.
    return (strings[0] + strings[1] + strings[2] + strings[3]) * bankGain;
}

void registerResonatorPedals(PedalTable& table) {
    table.add(PedalType::karplusResonator, PedalKind::of<KarplusResonatorPedal>());
}

}  // namespace fuzzmoor
