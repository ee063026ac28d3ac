/*
 * Computes two outputs from one input by running each sample through two four-section chains whose
 * state carries over from block to block. computeSamples steps both chains on local copies of that
 * state, writes them back after the loop and hands mul/add to finish.
 */
#include "BrellinSynth/Generators/Filters/Hilbert.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>

namespace brellin::Hilbert {

namespace {
constexpr double silenceFloor = 1e-30;

/// Four sections in a row over one chain's state, `u` in, the last output out.
inline double runChain(double u, double* __restrict state, const std::array<double, 4>& c) {
    for (int k = 0; k < 4; ++k) {
        double* s = state + 4 * k;  // x1, x2, y1, y2
        // s[3] and s[1] still hold the output and input of two samples ago, so the shift has to
        // come after this line. With c = 0.4021921, a lone 1 from rest gives 0.4021921, then 0,
        // then 0.4021921 * 0.4021921 - 1, about -0.8382.
        double y = c[static_cast<std::size_t>(k)] * (u + s[3]) - s[1];
        // y feeds back, so a dying tail would otherwise sink into denormals, which can be slow to
        // compute.
        if (std::fabs(y) < silenceFloor) y = 0.0;
        s[1] = s[0];
        s[0] = u;
        s[3] = s[2];
        s[2] = y;
        u = y;
    }
    return u;
}
}  // namespace

Audio::Audio(const Parameters& p)
    : AudioGenerator(2), _input(p.input.resolved()), _inputIsGenerator(_input.isGenerator()), _mulAdd(p.mul, p.add) {
    platform::precondition(!_inputIsGenerator || _input.generator()->outputChannelCount() == 1,
                           "Hilbert: the input must have one channel");
}

// shared_from_this throws std::bad_weak_ptr unless a shared_ptr already owns this generator.
std::shared_ptr<ChannelSelect::Audio> Audio::real() { return ChannelSelect::audio(shared_from_this(), 0); }
std::shared_ptr<ChannelSelect::Audio> Audio::imag() { return ChannelSelect::audio(shared_from_this(), 1); }

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* __restrict re = _result.channel(0);
    double* __restrict im = _result.channel(1);
    const InputSamples in = _input.readAllowingShortPull(graph, count, _inputIsGenerator);
    const double* samples = in.pulledChannel(0);
    // A missing or short pull reads as silence past its end, while the chains keep ringing.
    const int pulled = samples != nullptr ? std::min(count, in.pulled.length) : 0;
    const double constant = in.isScalar ? in.scalar : 0.0;
    // Locals for the loop, so the compiler keeps them in registers.
    std::array<double, 16> a = _stateA;
    std::array<double, 16> b = _stateB;
    double delayed = _pathADelayedInput;
    for (int i = 0; i < count; ++i) {
        const double x = in.isScalar ? constant : (i < pulled ? samples[i] : 0.0);
        re[i] = runChain(delayed, a.data(), chainACoefficients);
        // Set after chain A has run, so that chain sees the previous sample, across block borders
        // too.
        delayed = x;
        im[i] = runChain(x, b.data(), chainBCoefficients);
    }
    _stateA = a;
    _stateB = b;
    _pathADelayedInput = delayed;
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::Hilbert
