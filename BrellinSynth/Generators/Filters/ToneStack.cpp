/*
 * Turns three knob positions and the sample rate into the seven coefficients of a third-order
 * recursion, then runs the pulled signal through it. On each compute the knobs are read and
 * conditioned first, the coefficients are designed again if a conditioned value moved, and only
 * then are they copied into locals for the sample loop. The three past inputs and three past
 * outputs are loaded before that loop and stored after it, so consecutive blocks join without a
 * seam.
 */
#include "BrellinSynth/Generators/Filters/ToneStack.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace brellin {

namespace {

// One column per model, in the order of ToneStackModel's cases.
constexpr std::array<ToneStack::Components, 5> componentTable{{
    {.r1 = 250e3, .r2 = 1e6, .r3 = 25e3, .r4 = 56e3, .c1 = 250e-12, .c2 = 20e-9, .c3 = 20e-9},     // fender
    {.r1 = 220e3, .r2 = 1e6, .r3 = 22e3, .r4 = 33e3, .c1 = 470e-12, .c2 = 22e-9, .c3 = 22e-9},     // marshall
    {.r1 = 1e6, .r2 = 1e6, .r3 = 10e3, .r4 = 100e3, .c1 = 50e-12, .c2 = 22e-9, .c3 = 22e-9},       // vox
    {.r1 = 250e3, .r2 = 250e3, .r3 = 25e3, .r4 = 100e3, .c1 = 250e-12, .c2 = 100e-9, .c3 = 47e-9},  // mesa
    {.r1 = 250e3, .r2 = 1e6, .r3 = 25e3, .r4 = 47e3, .c1 = 470e-12, .c2 = 20e-9, .c3 = 20e-9},     // soldano
}};

/// A knob position within 0 ... 1; NaN counts as 0.
double unitKnob(double value) {
    // NaN fails every comparison, so the negated test catches it together with zero and negatives.
    // Written as `value <= 0.0` it would let NaN through to the next line, which would return 1.
    if (!(value > 0.0)) return 0.0;
    return value < 1.0 ? value : 1.0;
}

// Far above the smallest normal double (about 2.2e-308), so a decaying output is cut to 0 long
// before it turns subnormal.
constexpr double denormalFloor = 1e-30;

const ToneStack::Components& columnOf(ToneStackModel model) {
    // A negative enum value wraps to a huge unsigned number, so the single upper bound below
    // rejects both ends.
    const auto position = static_cast<std::size_t>(model);
    platform::precondition(position < componentTable.size(), "ToneStack: the model must be one of its five cases");
    return componentTable[position];
}

}  // namespace

// The generator flags are taken from the resolved inputs, so those members must stay declared
// before the flags. An invalid model is caught here, at construction, before any compute.
ToneStack::ToneStack(const Parameters& parameters)
    : AudioGenerator(1),
      _input(parameters.input.resolved()),
      _bassInput(parameters.bass.resolved()),
      _midInput(parameters.mid.resolved()),
      _trebleInput(parameters.treble.resolved()),
      _bassIsGenerator(_bassInput.isGenerator()),
      _midIsGenerator(_midInput.isGenerator()),
      _trebleIsGenerator(_trebleInput.isGenerator()),
      _parts(columnOf(parameters.model)) {}

// Takes the tapered bass l and the mid and treble positions m and t, and replaces all of _coeffs.
// Every term of b1 and a1 is one resistor-capacitor product, of b2 and a2 two, of b3 and a3 three;
// a term that breaks this pattern is a typing error. t appears only in the numerator, so treble
// moves the zeros and leaves the poles where they are.
void ToneStack::design(double l, double m, double t, double sampleRate) {
    const double R1 = _parts.r1, R2 = _parts.r2, R3 = _parts.r3, R4 = _parts.r4;
    const double C1 = _parts.c1, C2 = _parts.c2, C3 = _parts.c3;
    const double m2 = m * m;
    const double R3s = R3 * R3;
    const double C123 = C1 * C2 * C3;

    // The analog network: H(s) = (b1 s + b2 s^2 + b3 s^3) / (1 + a1 s + a2 s^2 + a3 s^3).
    const double b1 = t * C1 * R1 + m * C3 * R3 + l * (C1 * R2 + C2 * R2) + (C1 * R3 + C2 * R3);
    const double b2 = t * (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4) - m2 * (C1 * C3 * R3s + C2 * C3 * R3s) +
                      m * (C1 * C3 * R1 * R3 + C1 * C3 * R3s + C2 * C3 * R3s) +
                      l * (C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C1 * C3 * R2 * R4) +
                      l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3) +
                      (C1 * C2 * R1 * R3 + C1 * C2 * R3 * R4 + C1 * C3 * R3 * R4);
    const double b3 = l * m * (C123 * R1 * R2 * R3 + C123 * R2 * R3 * R4) - m2 * (C123 * R1 * R3s + C123 * R3s * R4) +
                      m * (C123 * R1 * R3s + C123 * R3s * R4) + t * C123 * R1 * R3 * R4 - t * m * C123 * R1 * R3 * R4 +
                      t * l * C123 * R1 * R2 * R4;
    const double a1 = (C1 * R1 + C1 * R3 + C2 * R3 + C2 * R4 + C3 * R4) + m * C3 * R3 + l * (C1 * R2 + C2 * R2);
    const double a2 = m * (C1 * C3 * R1 * R3 - C2 * C3 * R3 * R4 + C1 * C3 * R3s + C2 * C3 * R3s) +
                      l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3) - m2 * (C1 * C3 * R3s + C2 * C3 * R3s) +
                      l * (C1 * C2 * R2 * R4 + C1 * C2 * R1 * R2 + C1 * C3 * R2 * R4 + C2 * C3 * R2 * R4) +
                      (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4 + C1 * C2 * R3 * R4 + C1 * C2 * R1 * R3 +
                       C1 * C3 * R3 * R4 + C2 * C3 * R3 * R4);
    const double a3 = l * m * (C123 * R1 * R2 * R3 + C123 * R2 * R3 * R4) - m2 * (C123 * R1 * R3s + C123 * R3s * R4) +
                      m * (C123 * R3s * R4 + C123 * R1 * R3s - C123 * R1 * R3 * R4) + l * C123 * R1 * R2 * R4 +
                      C123 * R1 * R3 * R4;

    // Bilinear transform, s = k (1 - z^-1) / (1 + z^-1), without pre-warping.
    const double k = 2.0 * sampleRate;
    const double k2 = k * k;
    const double k3 = k2 * k;
    // The denominator's constant term once both polynomials are multiplied by (1 + z^-1)^3.
    // Dividing everything by it gives y a coefficient of 1.
    const double A0 = 1.0 + a1 * k + a2 * k2 + a3 * k3;
    // Division is impossible here, so the filter becomes all zeros and outputs silence. The caller
    // still marks the design as valid, so this lasts until a knob or the sample rate changes.
    if (A0 == 0.0) {
        _coeffs = Coefficients{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        return;
    }
    // After the multiplication, s contributes k times the signs 1, 1, -1, -1 over the four delays,
    // s^2 contributes k2 times 1, -1, -1, 1, and s^3 contributes k3 times 1, -3, 3, -1. Each row
    // sums to 0, which is how the missing constant term blocks DC.
    _coeffs.b0 = (b1 * k + b2 * k2 + b3 * k3) / A0;
    _coeffs.b1 = (b1 * k - b2 * k2 - 3.0 * b3 * k3) / A0;
    _coeffs.b2 = (-b1 * k - b2 * k2 + 3.0 * b3 * k3) / A0;
    _coeffs.b3 = (-b1 * k + b2 * k2 - b3 * k3) / A0;
    // The same rows apply, plus the constant 1 of the denominator, which expands to 1, 3, 3, 1.
    _coeffs.a1 = (3.0 + a1 * k - a2 * k2 - 3.0 * a3 * k3) / A0;
    _coeffs.a2 = (3.0 - a1 * k - a2 * k2 + 3.0 * a3 * k3) / A0;
    _coeffs.a3 = (1.0 - a1 * k + a2 * k2 - a3 * k3) / A0;
}

BlockResult ToneStack::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);

    const double bass = unitKnob(lastGeneratorSampleOrFloat(_bassInput, _bassIsGenerator, graph, count));
    const double m = unitKnob(lastGeneratorSampleOrFloat(_midInput, _midIsGenerator, graph, count));
    const double t = unitKnob(lastGeneratorSampleOrFloat(_trebleInput, _trebleIsGenerator, graph, count));
    // Bass 1 gives l = 1, bass 0.5 gives about 0.18 and bass 0 gives about 0.033.
    const double l = std::exp((bass - 1.0) * bassTaperExponent);
    const double sampleRate = graph.engine->sampleRate();
    // unitKnob has removed NaN, so an unchanged knob compares equal and skips the design.
    if (!_coeffsValid || l != _lastL || m != _lastM || t != _lastT || sampleRate != _lastSampleRate) {
        design(l, m, t, sampleRate);
        _lastL = l;
        _lastM = m;
        _lastT = t;
        _lastSampleRate = sampleRate;
        _coeffsValid = true;
        ++_designCount;
    }

    double* out = _result.channel(0);
    const InputSamples in = _input.readAllowingShortPull(graph, count, true);
    const double* x = in.pulledChannel(0);
    // The knobs have already been read and any redesign done, so a move made during such a block
    // is kept.
    if (x == nullptr) {
        std::fill_n(out, count, 0.0);
        return finish(graph, count);
    }
    const int held = std::min(count, in.pulled.length);

    // Bindings go by position, so this list must follow the declaration order of Coefficients.
    const auto [b0, b1, b2, b3, a1, a2, a3] = _coeffs;
    double x1 = _x1, x2 = _x2, x3 = _x3;
    double y1 = _y1, y2 = _y2, y3 = _y3;
    // Everything but the a1 term is known a sample ahead, so only one multiply
    // and one subtraction (and the flush) sit on the path from y1 to y.
    auto step = [&](double x0) {
        const double ahead = b0 * x0 + b1 * x1 + b2 * x2 + b3 * x3 - a2 * y2 - a3 * y3;
        double y = ahead - a1 * y1;
        // Flushing before y enters the history keeps tiny values out of the feedback as well as
        // the output.
        if (std::fabs(y) < denormalFloor) y = 0.0;
        // The history shifts oldest first; in the opposite order one value would be copied into
        // every slot.
        x3 = x2;
        x2 = x1;
        x1 = x0;
        y3 = y2;
        y2 = y1;
        y1 = y;
        return y;
    };
    for (int i = 0; i < held; ++i) out[i] = step(x[i]);
    // Missing samples still run through the filter, so its ring carries on and the history
    // advances by the full count.
    for (int i = held; i < count; ++i) out[i] = step(0.0);
    _x1 = x1;
    _x2 = x2;
    _x3 = x3;
    _y1 = y1;
    _y2 = y2;
    _y3 = y3;
    return finish(graph, count);
}

}  // namespace brellin
