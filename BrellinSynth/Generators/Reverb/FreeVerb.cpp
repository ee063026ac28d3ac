#include "BrellinSynth/Generators/Reverb/FreeVerb.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace brellin::FreeVerb {

namespace {

constexpr double referenceRate = 44100.0;
constexpr std::array<int, combCount> referenceCombs = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, allpassCount> referenceAllpasses = {556, 441, 341, 225};
constexpr double inputGain = 0.015;
constexpr double allpassFeedback = 0.5;

double checkedScale(double sampleRate) {
    platform::precondition(std::isfinite(sampleRate), "FreeVerb: the sample rate must be finite");
    return sampleRate / referenceRate;
}

/// The left length, and the right one `spread` longer; both at least 1.
int sideLength(int reference, double scale, int spread) {
    const int left = reverb::truncatedLength(reference * scale);
    return spread == 0 ? left : reverb::truncatedLength(static_cast<double>(left) + spread);
}

}  // namespace

Audio::Side::Side(double scale, int spread) {
    for (const int reference : referenceCombs) combs.emplace_back(sideLength(reference, scale, spread));
    for (const int reference : referenceAllpasses) allpasses.emplace_back(sideLength(reference, scale, spread));
}

Audio::Audio(const Parameters& parameters)
    : AudioGenerator(2),
      _source(parameters.source.resolved()),
      _sourceIsGenerator(_source.isGenerator()),
      _roomSize(parameters.roomSize.resolved()),
      _damping(parameters.damping.resolved()),
      _mix(parameters.mix.resolved()),
      _mulAdd(parameters.mul, parameters.add),
      _left(checkedScale(parameters.sampleRate), 0),
      _right(checkedScale(parameters.sampleRate), parameters.spread) {
    _dry.assign(static_cast<std::size_t>(_result.capacity()), 0.0);
    _scaled.assign(static_cast<std::size_t>(_result.capacity()), 0.0);
}

std::shared_ptr<ChannelSelect::Audio> Audio::left() { return ChannelSelect::audio(shared_from_this(), 0); }

std::shared_ptr<ChannelSelect::Audio> Audio::right() { return ChannelSelect::audio(shared_from_this(), 1); }

std::array<int, combCount> Audio::combLengths(int side) const {
    const Side& s = side == 0 ? _left : _right;
    std::array<int, combCount> lengths{};
    for (std::size_t k = 0; k < lengths.size(); ++k) lengths[k] = s.combs[k].size;
    return lengths;
}

std::array<int, allpassCount> Audio::allpassLengths(int side) const {
    const Side& s = side == 0 ? _left : _right;
    std::array<int, allpassCount> lengths{};
    for (std::size_t k = 0; k < lengths.size(); ++k) lengths[k] = s.allpasses[k].size;
    return lengths;
}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double r = _roomSize.floatValue(graph);
    const double feedback = r < 1.0 ? 0.7 + 0.28 * std::max(r, 0.0) : 0.98;
    const double d = _damping.floatValue(graph);
    const double damp1 = d < 1.0 ? 0.4 * std::max(d, 0.0) : 0.4;
    const double damp2 = 1.0 - damp1;
    const double m = _mix.floatValue(graph);
    const double wet = m < 1.0 ? std::max(m, 0.0) : 1.0;
    const double dry = 1.0 - wet;

    const InputSamples in = _source.readAllowingShortPull(graph, count, _sourceIsGenerator);
    double* x = _dry.data();
    in.copyChannel(0, x);
    double* u = _scaled.data();
    for (int i = 0; i < count; ++i) u[i] = x[i] * inputGain;

    // Each comb and each all-pass runs over the whole block in turn: the
    // combs only share their input, and adding comb k's output into every
    // sample's sum in comb order gives the sums a sample-by-sample loop gives.
    double* left = _result.channel(0);
    double* right = _result.channel(1);
    runSide(_left, u, left, count, feedback, damp1, damp2);
    runSide(_right, u, right, count, feedback, damp1, damp2);
    for (int i = 0; i < count; ++i) {
        left[i] = left[i] * wet + x[i] * dry;
        right[i] = right[i] * wet + x[i] * dry;
    }
    return finish(graph, count, _mulAdd);
}

void Audio::runSide(Side& side, const double* u, double* sum, int count, double feedback, double damp1,
                    double damp2) {
    std::fill(sum, sum + count, 0.0);
    for (std::size_t k = 0; k < side.combs.size(); ++k) {
        reverb::Line& comb = side.combs[k];
        double* line = comb.data.data();
        int pos = comb.pos;
        const int size = comb.size;
        double state = side.combState[k];
        for (int i = 0; i < count; ++i) {
            const double o = line[pos];
            state = reverb::flushed(state * damp1 + o * damp2);
            line[pos] = reverb::flushed(u[i] + state * feedback);
            if (++pos == size) pos = 0;
            sum[i] += o;
        }
        comb.pos = pos;
        side.combState[k] = state;
    }
    for (reverb::Line& allpass : side.allpasses) {
        double* line = allpass.data.data();
        int pos = allpass.pos;
        const int size = allpass.size;
        for (int i = 0; i < count; ++i) {
            const double b = line[pos];
            const double v = sum[i];
            line[pos] = reverb::flushed(b * allpassFeedback + v);
            sum[i] = b - v;
            if (++pos == size) pos = 0;
        }
        allpass.pos = pos;
    }
}

}  // namespace brellin::FreeVerb
