#pragma once
// "Karplus Resonator": four tuned plucked strings that ring along with the
// guitar. Whenever the input's level rises past the Sensitivity threshold
// every string's line is refilled with the live input, and each then rings on
// at its own pitch: a base frequency times the ratios of the voicing. In Free
// tuning the base is the Tune knob, live; in Pitched tuning it is the Root
// note, fixed until the next rebuild. Tuning, Voicing and Root rebuild the
// graph (the strings start silent); Tune, Sustain, Tone and Sensitivity move
// the running strings.
//
// Tone sweeps the loop filter from dark (coefficient 0.5) towards bright, and
// is held at an unfiltered loop (coefficient 0) from Tone 5/7 on: below 0 the
// one-pole filter lets the top through and takes the bottom away, and a
// string's fundamental dies within a fraction of a second whatever the
// Sustain. The loop filter delays the loop by its phase delay, c / (1 - c)
// samples, which left alone flattens a high string by a third of a semitone at
// the darkest Tone; each line is shortened by that delay, following Tone live,
// so the strings ring at the pitches Tune or Root and Voicing name.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"

#include <array>
#include <cstddef>
#include <string>

namespace fuzzmoor {

class KarplusResonatorPedal final : public Pedal {
public:
    struct Voicing {
        const char* title;
        /// Each string's frequency over the base.
        std::array<double, 4> ratios;
    };

    static constexpr std::array<Voicing, 3> voicings{{
        {"Drone", {1.0, 1.5, 2.0, 3.0}},
        {"Octaves", {0.5, 1.0, 2.0, 4.0}},
        {"Shimmer", {1.0, 1.005, 2.0, 1.99}},
    }};
    static constexpr std::array<const char*, 12> noteNames{"C", "C♯", "D", "D♯", "E", "F",
                                                           "F♯", "G", "G♯", "A", "A♯", "B"};

    KarplusResonatorPedal(int inputBus, int outputBus);

    /// Hz: the base in Free tuning.
    brellin::UIParam tune{this, "tune", 82.41};
    brellin::UIParam sustain{this, "sustain", 0.7};
    brellin::UIParam tone{this, "tone", 0.4};
    brellin::UIParam sensitivity{this, "sensitivity", 0.5};
    /// An index into `voicings`.
    brellin::UIParam voicing{this, "voicing", 0.0};
    /// 0 Free, 1 Pitched.
    brellin::UIParam tuning{this, "tuning", 0.0};
    /// The MIDI note of the base in Pitched tuning.
    brellin::UIParam pitchedNote{this, "pitchedNote", 57.0};

    /// Seconds: the longest period a string's line holds.
    static constexpr double maxStringDelayTime = 0.08;
    static constexpr double feedbackMin = 0.9;
    static constexpr double feedbackMax = 0.999;
    static constexpr double coefDark = 0.5;
    static constexpr double coefBright = -0.2;
    /// The least loop coefficient a string is given.
    static constexpr double coefFloor = 0.0;
    static constexpr double gateHiThresholdLow = 0.25;
    static constexpr double gateHiThresholdHigh = 0.01;
    static constexpr double gateLoFactor = 0.5;
    /// Seconds.
    static constexpr double envAttackTime = 0.005;
    static constexpr double envReleaseTime = 0.08;
    static constexpr double bankGain = 0.25;
    static constexpr int lowestNote = 28;
    static constexpr int highestNote = 76;
    static constexpr PedalRange tuneRange{40.0, 660.0};
    static constexpr PedalRange unitRange{0.0, 1.0};

    /// The voicing a stored value picks: the nearest whole number (halves
    /// away from zero), below 1 as 0 and above 2 as 2; not finite as 0.
    static std::size_t voicingIndex(double value);
    /// Whether a stored tuning rounds to 1 (Pitched); not finite is Free.
    static bool isPitched(double value);
    /// The root a stored note plays: the nearest whole number held within
    /// 28 ... 76; not finite as 28.
    static int rootNote(double value);
    /// 440 x 2^((note - 69) / 12).
    static double noteFrequency(int note);
    /// The note's name and octave: "E1" for 28, "C♯4" for 61.
    static std::string noteTitle(int note);

    std::string summary() const override;
    /// "Tune", "Sustain", "Tone", "Sensitivity".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "Tuning": "Free", "Pitched"; rebuilds the graph.
    std::vector<PedalSwitch> effectSwitches() const override;
    /// "Voicing", and "Root" while the tuning is Pitched; both rebuild the graph.
    std::vector<PedalSelectorKnob> effectSelectors() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

/// Adds the resonator's registry row.
void registerResonatorPedals(PedalTable& table);

}  // namespace fuzzmoor
