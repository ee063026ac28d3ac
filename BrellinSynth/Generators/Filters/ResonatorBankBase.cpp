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
    const bool shaped = buffer != nullptr && buffer->channelCount() == ResonatorBankBase::specificationChannels &&
                        buffer->count() >= 1 && buffer->count() <= std::numeric_limits<int>::max() &&
                        (frames == 0 || buffer->count() == frames);
    if (shaped) return;
    std::string message(owner);
    message += ": a specification buffer has 3 channels and ";
    message += frames == 0 ? std::string("at least one frame") : "exactly " + std::to_string(frames) + " frames";
    if (buffer != nullptr)
        message += ", not " + std::to_string(buffer->channelCount()) + " channels of " +
                   std::to_string(buffer->count()) + " frames";
    platform::preconditionFailure(message);
}

std::shared_ptr<BrellinBuffer> checkedSpecification(std::shared_ptr<BrellinBuffer> buffer, std::string_view owner) {
    requireShape(buffer.get(), owner, 0);
    return buffer;
}
}  // namespace

ResonatorBankBase::ResonatorBankBase(const ValidGeneratorInput& input, std::shared_ptr<BrellinBuffer> buffer,
                                     const ValidGeneratorInput& mul, const ValidGeneratorInput& add, Layout layout,
                                     std::string_view owner)
    : AudioGenerator(1),
      _input(input.resolved()),
      _slot(checkedSpecification(std::move(buffer), owner)),
      _bankSize(static_cast<int>(_slot.currentBuffer()->count())),
      _layout(layout),
      _owner(owner),
      _mulAdd(mul, add) {
    const auto n = static_cast<std::size_t>(_bankSize);
    for (std::vector<double>* v : {&_b0, &_na1, &_na2, &_y1, &_y2, &_newY}) v->assign(n, 0.0);
}

bool ResonatorBankBase::setBuffer(const std::shared_ptr<BrellinBuffer>& buffer, GraphEngine& engine) {
    if (buffer != nullptr) requireShape(buffer.get(), _owner, _bankSize);
    return _slot.swap(buffer, engine);
}

BlockResult ResonatorBankBase::computeBank(const SynthGraph& graph, int count, Scales scales) {
    checkCount(count);
    double* out = _result.channel(0);
    // The signal goes into the output first (zeros past a short pull).
    _input.readAllowingShortPull(graph, count, true).copyChannel(0, out);
    _slot.acquire(graph);
    const BrellinBuffer* spec = _slot.currentBuffer();
    if (spec == nullptr || !spec->isValid()) {
        std::fill(out, out + count, 0.0);
        return finish(graph, count, _mulAdd);
    }
    const double sr = graph.engine->sampleRate();
    const double* frames = spec->data();
    const int n = _bankSize;
    for (int j = 0; j < n; ++j) {
        const double* frame = frames + static_cast<std::ptrdiff_t>(j) * specificationChannels;
        const double f = std::max(frame[_layout.frequency] * scales.freqScale + scales.freqOffset, 0.1);
        const double t = std::max(frame[_layout.decayTime] * scales.decayScale, 1e-6);
        const double r = std::exp(lnThousandth / (t * sr));
        _b0[static_cast<std::size_t>(j)] = frame[_layout.amplitude] * (1.0 - r);
        _na1[static_cast<std::size_t>(j)] = -2.0 * r * std::cos(twoPiResonator * f / sr);
        _na2[static_cast<std::size_t>(j)] = r * r;
    }

    const double* __restrict b0 = _b0.data();
    const double* __restrict na1 = _na1.data();
    const double* __restrict na2 = _na2.data();
    double* __restrict y1 = _y1.data();
    double* __restrict y2 = _y2.data();
    double* __restrict newY = _newY.data();
    for (int i = 0; i < count; ++i) {
        const double x = out[i];
        // Contiguous arrays, one resonator per lane.
        for (int j = 0; j < n; ++j) {
            const double y = b0[j] * x - na1[j] * y1[j] - na2[j] * y2[j];
            newY[j] = y;
            y2[j] = y1[j];
            y1[j] = std::fabs(y) < 1e-30 ? 0.0 : y;
        }
        double sum = 0.0;
        for (int j = 0; j < n; ++j) sum += newY[j];
        out[i] = sum;
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
