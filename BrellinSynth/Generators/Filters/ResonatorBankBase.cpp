/*
 * Turns a partials buffer into coefficients and drives its resonators in parallel from one input.
 * The constructor takes the bank size from the first buffer and sizes the coefficient and state
 * arrays to it; setBuffer holds each replacement to that size, so computeBank can index frames and
 * arrays by one count. A block reads the input, takes up a waiting buffer, derives coefficients,
 * runs the recursion in place over the output, then applies mul and add.
 */
#include "BrellinSynth/Generators/Filters/ResonatorBankBase.h"

#include "BrellinSynth/Generators/Filters/TwoPoleResonator.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace brellin {

namespace {
// `frames` 0 accepts any count of at least one.
void requireShape(const BrellinBuffer* buffer, std::string_view owner, std::int64_t frames) {
    // The null test must come first, since the rest dereference the buffer; the int limit keeps
    // the constructor's cast to _bankSize lossless.
    const bool shaped = buffer != nullptr && buffer->channelCount() == ResonatorBankBase::partialChannels &&
                        buffer->count() >= 1 && buffer->count() <= std::numeric_limits<int>::max() &&
                        (frames == 0 || buffer->count() == frames);
    if (shaped) return;
    std::string message(owner);
    message += ": a partials buffer has 3 channels and ";
    message += frames == 0 ? std::string("at least one frame") : "exactly " + std::to_string(frames) + " frames";
    if (buffer != nullptr)
        message += ", not " + std::to_string(buffer->channelCount()) + " channels of " +
                   std::to_string(buffer->count()) + " frames";
    platform::preconditionFailure(message);
}

// Every resonator one step per sample over contiguous arrays, four
// resonators side by side (the lanes of a vector), each lane keeping its own
// partial sum as a vector sum does: `io` holds the input and takes the output.
void runBank(const double* __restrict b0, const double* __restrict na1, const double* __restrict na2,
             double* __restrict y1, double* __restrict y2, int n, double* __restrict io, int count) {
    for (int i = 0; i < count; ++i) {
        const double x = io[i];
        auto step = [&](int j) {
            const double y = b0[j] * x - na1[j] * y1[j] - na2[j] * y2[j];
            // y1 must move to y2 before it is overwritten, or both delays would hold the new
            // output.
            y2[j] = y1[j];
            // Zeroing tiny states keeps a dying tail out of slow subnormal arithmetic.
            y1[j] = std::fabs(y) < 1e-30 ? 0.0 : y;
            return y;
        };
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int j = 0;
        for (; j + 4 <= n; j += 4) {
            s0 += step(j);
            s1 += step(j + 1);
            s2 += step(j + 2);
            s3 += step(j + 3);
        }
        // Leftovers join the first lane: with n = 6, resonators 4 and 5 add to s0.
        for (; j < n; ++j) s0 += step(j);
        io[i] = (s0 + s1) + (s2 + s3);
    }
}

std::shared_ptr<BrellinBuffer> checkedPartials(std::shared_ptr<BrellinBuffer> buffer, std::string_view owner) {
    requireShape(buffer.get(), owner, 0);
    return buffer;
}
}  // namespace

// _slot is declared before _bankSize, so the checked buffer is in place when its count is read.
ResonatorBankBase::ResonatorBankBase(const ValidGeneratorInput& input, std::shared_ptr<BrellinBuffer> buffer,
                                     const ValidGeneratorInput& mul, const ValidGeneratorInput& add, Layout layout,
                                     std::string_view owner)
    : AudioGenerator(1),
      _input(input.resolved()),
      _slot(checkedPartials(std::move(buffer), owner)),
      _bankSize(static_cast<int>(_slot.currentBuffer()->count())),
      _layout(layout),
      _owner(owner),
      _mulAdd(mul, add) {
    const auto n = static_cast<std::size_t>(_bankSize);
    for (std::vector<double>* v : {&_b0, &_na1, &_na2, &_y1, &_y2}) v->assign(n, 0.0);
}

bool ResonatorBankBase::setBuffer(const std::shared_ptr<BrellinBuffer>& buffer, GraphEngine& engine) {
    // A null buffer skips the shape check because it is the request for silence.
    if (buffer != nullptr) requireShape(buffer.get(), _owner, _bankSize);
    return _slot.swap(buffer, engine);
}

BlockResult ResonatorBankBase::computeBank(const SynthGraph& graph, int count, Scales scales) {
    checkCount(count);
    double* out = _result.channel(0);
    // The signal goes into the output first (zeros past a short pull).
    _input.readAllowingShortPull(graph, count, true).copyChannel(0, out);
    _slot.acquire(graph);
    const BrellinBuffer* partials = _slot.currentBuffer();
    // The states are not stepped here, so a later buffer resumes from them; mul and add still
    // apply to the zeros.
    if (partials == nullptr || !partials->isValid()) {
        std::fill(out, out + count, 0.0);
        return finish(graph, count, _mulAdd);
    }
    const double sr = graph.engine->sampleRate();
    const double* frames = partials->data();
    const int n = _bankSize;
    for (int j = 0; j < n; ++j) {
        const double* frame = frames + static_cast<std::ptrdiff_t>(j) * partialChannels;
        const double f = std::max(frame[_layout.frequency] * scales.freqScale + scales.freqOffset, 0.1);
        const double t = std::max(frame[_layout.decayTime] * scales.decayScale, 1e-6);
        // The radius is the decay per sample: 1 s at 48 kHz gives exp(-6.908 / 48000), about
        // 0.999856. The floor on t keeps the divisor above zero.
        const double r = std::exp(lnThousandth / (t * sr));
        _b0[static_cast<std::size_t>(j)] = frame[_layout.amplitude] * (1.0 - r);
        _na1[static_cast<std::size_t>(j)] = -2.0 * r * std::cos(twoPiResonator * f / sr);
        _na2[static_cast<std::size_t>(j)] = r * r;
    }

    runBank(_b0.data(), _na1.data(), _na2.data(), _y1.data(), _y2.data(), n, out, count);
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
