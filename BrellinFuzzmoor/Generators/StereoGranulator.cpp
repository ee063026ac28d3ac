/*
 * Shapes a live mono input with a pool of voices, each holding a phase, a length and two pan
 * gains. Every block turns the grain size, overlap and spread into a grain length, a spawn
 * interval and an output scale. For each sample the active voices are summed into left and right
 * first, and then the countdown may start a new grain through spawnGrain. Voices, countdown and
 * random state carry over between blocks, and a running grain keeps the length and pan it started
 * with.
 */
#include "BrellinFuzzmoor/Generators/StereoGranulator.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "BrellinSynth/Graph/GraphEngine.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace brellin;

namespace fuzzmoor {

namespace {

// Far beyond any grain a pedal asks for, and within an int times the table.
constexpr double longestGrain = 1 << 30;

int frames(double seconds, double sampleRate) {
    const double n = std::round(seconds * sampleRate);
    platform::precondition(std::isfinite(n) && n < longestGrain,
                           "StereoGranulator: maxGrainSize x sampleRate is no number of frames");
    return std::max(1, static_cast<int>(n));
}

}  // namespace

// A seed of 0 has to be replaced, because xorshift maps 0 to itself and every grain would get the
// same pan.
StereoGranulator::StereoGranulator(const Parameters& p)
    : AudioGenerator(2),
      _input(p.input.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _grainSize(p.grainSize.resolved()),
      _overlap(p.overlap.resolved()),
      _spread(p.spread.resolved()),
      _maxGrainFrames(frames(p.maxGrainSize, p.sampleRate)),
      _minGrainFrames(frames(minGrainSeconds, p.sampleRate)),
      _rng(p.seed.value_or(0) != 0 ? *p.seed : defaultState),
      _zeros(static_cast<std::size_t>(std::max(512, _result.capacity())), 0.0) {
    _hann.resize(hannSize);
    for (int j = 0; j < hannSize; ++j)
        _hann[static_cast<std::size_t>(j)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * j / hannSize);
    _vLen.fill(1);
}

// shared_from_this needs the generator to be owned by a shared_ptr already; otherwise it throws
// std::bad_weak_ptr.
std::shared_ptr<ChannelSelect::Audio> StereoGranulator::left() { return ChannelSelect::audio(shared_from_this(), 0); }

std::shared_ptr<ChannelSelect::Audio> StereoGranulator::right() { return ChannelSelect::audio(shared_from_this(), 1); }

int StereoGranulator::activeVoices() const {
    return static_cast<int>(std::count(_vActive.begin(), _vActive.end(), true));
}

void StereoGranulator::spawnGrain(int length, double spread) {
    const auto free = std::find(_vActive.begin(), _vActive.end(), false);
    // A skipped grain draws no random number, so the random state advances once per grain actually
    // started.
    if (free == _vActive.end()) return;
    const auto v = static_cast<std::size_t>(free - _vActive.begin());
    _vActive[v] = true;
    _vPhase[v] = 0;
    _vLen[v] = length;
    std::uint64_t x = _rng;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    _rng = x;
    const double u = static_cast<double>(x) * 0x1p-64;
    // The angle lies between 0 and pi / 2, and the squares of its cosine and sine add up to 1. At
    // spread 1, u = 0 gives angle 0, fully left, and u = 0.5 gives pi / 4, the centre; at spread 0
    // the angle is pi / 4 for any u.
    const double angle = (spread * (2.0 * u - 1.0) + 1.0) * (std::numbers::pi / 4.0);
    _vGainL[v] = std::cos(angle);
    _vGainR[v] = std::sin(angle);
}

BlockResult StereoGranulator::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count < 1) return finish(graph, count);
    const double sr = graph.engine->sampleRate();

    const double longest = static_cast<double>(_maxGrainFrames) / sr;
    const double asked = _grainSize.floatValue(graph);
    const double seconds = std::isfinite(asked) ? std::min(std::max(asked, minGrainSeconds), longest) : minGrainSeconds;
    const int grain = std::clamp(static_cast<int>(std::round(sr * seconds)), _minGrainFrames, _maxGrainFrames);

    const double overlapAsked = _overlap.floatValue(graph);
    int overlap = 1;
    if (std::isfinite(overlapAsked)) {
        const double k = std::round(overlapAsked);
        // The limit is tested on the double, so a huge request never reaches the cast to int.
        overlap = k < 2.0 ? 1 : (k > voiceCount ? voiceCount : static_cast<int>(k));
    }
    const double spreadAsked = _spread.floatValue(graph);
    const double spread = std::isfinite(spreadAsked) && spreadAsked > 0.0 ? std::min(spreadAsked, 1.0) : 0.0;
    // A grain of 0.08 s at 48000 Hz has 3840 frames; with an overlap of 4 a new one starts every
    // 960 samples and the sum is scaled by 0.25.
    const int interval = std::max(1, grain / overlap);
    const double norm = 1.0 / overlap;
    _grainFrames = grain;
    _spawnInterval = interval;

    // A generator's samples past a short pull read 0; a constant is one value.
    const double* in = nullptr;
    int held = count;
    double constant = 0.0;
    if (_inputIsGenerator) {
        const InputSamples read = _input.readAllowingShortPull(graph, count, true);
        in = read.pulledChannel(0);
        if (in == nullptr) in = _zeros.data();
        else held = std::min(count, read.pulled.length);
    } else {
        constant = _input.floatValue(graph);
    }

    double* left = _result.channel(0);
    double* right = _result.channel(1);
    for (int i = 0; i < count; ++i) {
        const double x = in == nullptr ? constant : (i < held ? in[i] : 0.0);
        double l = 0.0;
        double r = 0.0;
        for (std::size_t v = 0; v < voiceCount; ++v) {
            if (!_vActive[v]) continue;
            const int phase = _vPhase[v];
            const int length = _vLen[v];
            // Stretches the fixed table over the grain: phase 1920 of 3840 reads entry 1024, the
            // window's peak. The product is formed in 64 bits because a long grain would overflow
            // an int, and as phase stays below length the index stays inside the table.
            const double h = _hann[static_cast<std::size_t>(static_cast<std::int64_t>(phase) * hannSize / length)];
            l += _vGainL[v] * h * x;
            r += _vGainR[v] * h * x;
            if (phase + 1 < length) _vPhase[v] = phase + 1;
            else _vActive[v] = false;
        }
        // The countdown starts at 0, so the very first sample starts a grain. A new interval takes
        // effect only at the next start, since a countdown already running is not shortened.
        if (--_spawnCountdown <= 0) {
            spawnGrain(grain, spread);
            _spawnCountdown = interval;
        }
        left[i] = l * norm;
        right[i] = r * norm;
    }
    return finish(graph, count);
}

}  // namespace fuzzmoor
