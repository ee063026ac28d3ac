/*
 * Runs the first- and second-order recursions over a block. The constructors resolve the inputs
 * and note which coefficients are generators; each compute pulls the signal, then gathers the
 * coefficients, then runs one of two loops giving the same recursion, one looking coefficients up
 * per sample and one holding them in locals. The past inputs and outputs travel from compute to
 * compute in _state, so blocks must be computed in signal order. The mul and add stage comes last
 * and never enters the feedback.
 */
#include "BrellinSynth/Generators/Filters/FilterSections.h"

#include <algorithm>
#include <cstddef>

namespace brellin {

namespace {

/// One coefficient for a compute: a generator's block, or a scalar.
struct Coefficient {
    const double* block = nullptr;
    int length = 0;
    double scalar = 0.0;

    /// Sample i of the block (0 past its end), or the scalar.
    double at(int i) const { return block == nullptr ? scalar : (i < length ? block[i] : 0.0); }
};

/// Pulls the generator coefficients in order, then reads the rest (and any
/// generator that gave no channel) as scalars. True when some coefficient has
/// a block, so the compute must read coefficients sample by sample.
template <std::size_t N>
bool readCoefficients(const std::array<ValidGeneratorInput, N>& inputs, const std::array<bool, N>& isGenerator,
                      const SynthGraph& graph, int count, std::array<Coefficient, N>& into) {
    bool anyBlock = false;
    for (std::size_t k = 0; k < N; ++k) {
        // Clears what the caller passed in, so the null test in the second loop reflects this
        // compute alone.
        into[k] = Coefficient{};
        if (!isGenerator[k]) continue;
        const InputSamples pulled = inputs[k].readAllowingShortPull(graph, count, true);
        if (const double* block = pulled.pulledChannel(0)) {
            // Only the pointer is kept, so the samples must stay in place until the section's loop
            // has read them.
            into[k].block = block;
            // With a count of 64 and a pull of 40, at(39) is the last pulled value and at(40) to
            // at(63) give 0, so that term drops out of the recursion for the last 24 samples.
            into[k].length = std::max(0, pulled.pulled.length);
            anyBlock = true;
        }
    }
    // Testing the block instead of the generator flag also covers a generator that was pulled but
    // gave no channel.
    for (std::size_t k = 0; k < N; ++k)
        if (into[k].block == nullptr) into[k].scalar = inputs[k].floatValue(graph);
    return anyBlock;
}

struct Signal {
    const double* x;
    int held;
    /// Sample i of the input, 0 past what the pull held.
    double at(int i) const { return i < held ? x[i] : 0.0; }
};

Signal readSignal(const ValidGeneratorInput& input, const SynthGraph& graph, int count) {
    const InputSamples in = input.readAllowingShortPull(graph, count, true);
    const double* x = in.pulledChannel(0);
    // A missing channel gives held = 0, so at() never reads through the null pointer.
    return Signal{x, x != nullptr ? std::min(count, in.pulled.length) : 0};
}

}  // namespace

// ---- First order ------------------------------------------------------------------

FirstOrderSection::FirstOrderSection(const Parameters& p)
    : AudioGenerator(1),
      _input(p.input.resolved()),
      _coefficients{p.a0.resolved(), p.a1.resolved(), p.b1.resolved()},
      _mulAdd(p.mul, p.add) {
    // The flags share the index order a0, a1, b1, which the loops below rely on as c[0], c[1] and
    // c[2].
    for (std::size_t k = 0; k < _coefficients.size(); ++k) _isGenerator[k] = _coefficients[k].isGenerator();
}

BlockResult FirstOrderSection::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count < 1) return _result.view();
    const Signal x = readSignal(_input, graph, count);
    std::array<Coefficient, 3> c;
    // A single generator coefficient sends the whole block through the per-sample loop; the scalar
    // ones still work there, since at() returns their scalar for each i.
    const bool perSample = readCoefficients(_coefficients, _isGenerator, graph, count, c);
    double* out = _result.channel(0);
    double x1 = _state.x1, y1 = _state.y1;
    if (perSample) {
        for (int i = 0; i < count; ++i) {
            const double xi = x.at(i);
            const double y = c[0].at(i) * xi + c[1].at(i) * x1 + c[2].at(i) * y1;
            x1 = xi;
            y1 = y;
            out[i] = y;
        }
    } else {
        const double a0 = c[0].scalar, a1 = c[1].scalar, b1 = c[2].scalar;
        for (int i = 0; i < count; ++i) {
            const double xi = x.at(i);
            const double y = a0 * xi + a1 * x1 + b1 * y1;
            x1 = xi;
            y1 = y;
            out[i] = y;
        }
    }
    _state = FirstOrderState{x1, y1};
    // The block's outputs are already written, so flushing affects only what the next compute
    // starts from.
    _state.flushOutput();
    return finish(graph, count, _mulAdd);
}

// ---- Second order -----------------------------------------------------------------

SecondOrderSection::SecondOrderSection(const Parameters& p)
    : AudioGenerator(1),
      _input(p.input.resolved()),
      _coefficients{p.a0.resolved(), p.a1.resolved(), p.a2.resolved(), p.b1.resolved(), p.b2.resolved()},
      _mulAdd(p.mul, p.add) {
    for (std::size_t k = 0; k < _coefficients.size(); ++k) _isGenerator[k] = _coefficients[k].isGenerator();
}

BlockResult SecondOrderSection::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count < 1) return _result.view();
    const Signal x = readSignal(_input, graph, count);
    std::array<Coefficient, 5> c;
    const bool perSample = readCoefficients(_coefficients, _isGenerator, graph, count, c);
    double* out = _result.channel(0);
    double x1 = _state.x1, x2 = _state.x2, y1 = _state.y1, y2 = _state.y2;
    if (perSample) {
        for (int i = 0; i < count; ++i) {
            const double xi = x.at(i);
            const double y =
                c[0].at(i) * xi + c[1].at(i) * x1 + c[2].at(i) * x2 - c[3].at(i) * y1 - c[4].at(i) * y2;
            // The older memory moves first; setting x1 before x2 would leave both holding the
            // current input. The same goes for y2 and y1.
            x2 = x1;
            x1 = xi;
            y2 = y1;
            y1 = y;
            out[i] = y;
        }
    } else {
        const double a0 = c[0].scalar, a1 = c[1].scalar, a2 = c[2].scalar, b1 = c[3].scalar, b2 = c[4].scalar;
        for (int i = 0; i < count; ++i) {
            const double xi = x.at(i);
            // With a0 = 1, b1 = -0.5 and the rest 0, an impulse of 1 from rest gives 1, 0.5, 0.25,
            // as subtracting a negative b1 adds feedback.
            const double y = a0 * xi + a1 * x1 + a2 * x2 - b1 * y1 - b2 * y2;
            x2 = x1;
            x1 = xi;
            y2 = y1;
            y1 = y;
            out[i] = y;
        }
    }
    _state = BiquadState{x1, x2, y1, y2};
    _state.flushOutputs();
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
