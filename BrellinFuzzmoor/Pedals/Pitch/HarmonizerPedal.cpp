/*
 * Runs the input through two independent pitch shifters and sums them with the dry note. Each
 * selector writes semitones to a parameter node, which effect() turns into a ratio for that
 * voice's shifter; the level nodes then scale the voices before the sum.
 */
#include "BrellinFuzzmoor/Pedals/Pitch/HarmonizerPedal.h"

#include "BrellinFuzzmoor/Pedals/Pitch/PitchGraph.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"

namespace fuzzmoor {

using namespace pitch;

HarmonizerPedal::HarmonizerPedal(int inputBus, int outputBus)
    : Pedal({.name = "Harmonizer", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

// Both selectors share this list. The parameter defaults, 4 and 7, are the M3 and 5 stops;
// dropping either would leave a voice starting off its selector.
std::vector<PedalSelectorKnob::Stop> HarmonizerPedal::intervalStops() {
    return {{"-8ve", -12.0}, {"-M6", -9.0}, {"-m6", -8.0}, {"-5", -7.0}, {"-4", -5.0},
            {"-M3", -4.0},   {"-m3", -3.0}, {"Uni", 0.0},  {"m3", 3.0},  {"M3", 4.0},
            {"4", 5.0},      {"5", 7.0},    {"m6", 8.0},   {"M6", 9.0},  {"8ve", 12.0}};
}

std::string HarmonizerPedal::summary() const {
    return "Two pitch-shifted harmony voices at intervals you pick, stacked under your note.";
}

std::vector<PedalKnob> HarmonizerPedal::effectKnobs() const {
    return {{"V1 Level", voice1Level.node(), levelRange},
            {"V2 Level", voice2Level.node(), levelRange},
            {"Direct", direct.node(), levelRange}};
}

std::vector<PedalSelectorKnob> HarmonizerPedal::effectSelectors() const {
    return {PedalSelectorKnob({.label = "Voice 1", .node = voice1.node(), .stops = intervalStops()}),
            PedalSelectorKnob({.label = "Voice 2", .node = voice2.node(), .stops = intervalStops()})};
}

brellin::ValidGeneratorInput HarmonizerPedal::effect(const brellin::ValidGeneratorInput& input) {
    using brellin::operator*;
    using brellin::operator+;
    // No time dispersion and no pitch dispersion: no draw is ever made, so
    // the clock's seed leaves every instance playing alike.
    auto voice = [&](const brellin::UIParam& interval) {
        // A fifth, 7 semitones, becomes a ratio of about 1.498, so a 220 Hz note gains a voice
        // near 330 Hz.
        return shifter({.input = input, .ratio = semitoneRatio(interval.node()), .windowSize = windowSize});
    };
    // At the defaults the three gains are 1.0, 0.6 and 0.45, and nothing scales their sum back.
    return input * direct.node() + voice(voice1) * voice1Level.node() + voice(voice2) * voice2Level.node();
}

}  // namespace fuzzmoor
