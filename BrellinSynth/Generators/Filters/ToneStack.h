#pragma once
// The passive bass-mid-treble network of a guitar amplifier: three pots, four
// resistors and three capacitors solved as one third-order analog filter,
// taken to the engine rate by the bilinear transform (no pre-warping) and run
// as a third-order recursion on one channel.
//
//   auto tone = std::make_shared<ToneStack>(ToneStack::Parameters{
//       .input = preamp, .bass = bassKnob, .mid = midKnob, .treble = trebleKnob,
//       .model = ToneStackModel::marshall});
//
// Knobs are positions 0 ... 1, read once per compute (a generator gives the
// last sample of its pull); beyond that range they act as the nearest end and
// NaN acts as 0. Bass runs through an exponential taper whose floor keeps the
// network from ever closing: all knobs at 0 still pass signal. DC never
// passes: the transfer function's numerator has no constant term.
//
// Output samples below 1e-30 are written and kept as 0, so the recursion never
// meets subnormals. With poles this close to z = 1 each zeroing nudges the
// filter, so a sound's ring ends in a residue near 1e-29, not exact silence.
//
// The coefficients are redesigned only when a conditioned knob value or the
// engine's sample rate changes, and the history runs on across a redesign:
// a knob move is heard from the next compute, without a reset or a crossfade.
#include "BrellinSynth/Generators/Math/OptionKinds.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>

namespace brellin {

class ToneStack final : public AudioGenerator {
public:
    struct Parameters {
        /// The signal; always pulled. Samples past a short pull read as 0, and
        /// an input without a channel gives silence and leaves the state alone.
        ValidGeneratorInput input;
        /// Knob positions, nominally 0 ... 1.
        ValidGeneratorInput bass;
        ValidGeneratorInput mid;
        ValidGeneratorInput treble;
        /// Picks the column of component values.
        ToneStackModel model = ToneStackModel::fender;
    };

    /// One model's parts: ohms and farads.
    struct Components {
        double r1;  ///< treble pot
        double r2;  ///< bass pot
        double r3;  ///< mid pot
        double r4;  ///< slope resistor
        double c1;  ///< treble capacitor
        double c2;  ///< bass capacitor
        double c3;  ///< mid capacitor
    };

    /// The discrete filter: y = b0 x + b1 x1 + b2 x2 + b3 x3 - a1 y1 - a2 y2 - a3 y3.
    struct Coefficients {
        double b0 = 1.0;
        double b1 = 0.0;
        double b2 = 0.0;
        double b3 = 0.0;
        double a1 = 0.0;
        double a2 = 0.0;
        double a3 = 0.0;
    };

    /// How steeply the bass taper falls: l = exp((bass - 1) x 3.4).
    static constexpr double bassTaperExponent = 3.4;

    explicit ToneStack(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// The coefficients in use: identity (b0 = 1) until the first compute.
    const Coefficients& coefficients() const { return _coeffs; }
    /// How many times the coefficients have been designed.
    std::uint64_t designCount() const { return _designCount; }

private:
    void design(double l, double m, double t, double sampleRate);

    ValidGeneratorInput _input;
    ValidGeneratorInput _bassInput;
    ValidGeneratorInput _midInput;
    ValidGeneratorInput _trebleInput;
    bool _bassIsGenerator;
    bool _midIsGenerator;
    bool _trebleIsGenerator;
    Components _parts;
    Coefficients _coeffs;
    double _x1 = 0.0;
    double _x2 = 0.0;
    double _x3 = 0.0;
    double _y1 = 0.0;
    double _y2 = 0.0;
    double _y3 = 0.0;
    bool _coeffsValid = false;
    double _lastL = -1.0;
    double _lastM = -1.0;
    double _lastT = -1.0;
    double _lastSampleRate = 0.0;
    std::uint64_t _designCount = 0;
};

}  // namespace brellin
