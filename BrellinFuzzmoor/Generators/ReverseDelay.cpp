/*
 * Reverses a mono signal in segments by writing one buffer forwards while reading the other
 * backwards, both positions coming from a single counter. computeSamples settles the target length
 * and the feedback for the block, then a local lambda walks the samples and swaps the buffers
 * wherever a segment ends, even in mid-block. Position, length and buffer roles are held in locals
 * during the walk and stored afterwards, so a segment can span many blocks.
 */
#include "BrellinFuzzmoor/Generators/ReverseDelay.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace brellin;

namespace fuzzmoor {

namespace {

// Far beyond any memory, and well inside what a double counts exactly.
constexpr double longestBuffer = 281474976710656.0;  // 2^48
// Below this a recorded value is stored as 0: no denormals carried round.
constexpr double silenceFloor = 1e-30;

/// What an input without a channel reads: made once, never written.
const std::array<double, 512>& silence() {
    static const std::array<double, 512> zeros{};
    return zeros;
}

// The range is checked before the cast, since converting a double that int64 cannot hold is
// undefined. 5 s at 48000 Hz gives 240000 frames; 0 or a negative length gives 1, so index 0
// exists.
std::int64_t bufferFrames(double maxDelay, double sampleRate) {
    const double frames = std::round(maxDelay * sampleRate);
    platform::precondition(std::isfinite(frames) && frames < longestBuffer,
                           "ReverseDelay: maxDelay x sampleRate is no number of frames a buffer can hold");
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(frames));
}

}  // namespace

ReverseDelay::ReverseDelay(const Parameters& parameters)
    : AudioGenerator(1),
      _input(parameters.input.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _delay(parameters.delay.resolved()),
      _feedback(parameters.feedback.resolved()),
      _maxFrames(bufferFrames(parameters.maxDelay, parameters.sampleRate)),
      _segLen(_maxFrames),
      // A fade that is no number (NaN) is none; an endless one is the longest.
      _fadeFrames(std::max<std::int64_t>(0, saturatingInt64(std::round(parameters.sampleRate * parameters.fadeTime)))) {
    // Sized here and not in the initializer list: the buffers are declared ahead of _maxFrames,
    // which would have no value yet at that point.
    _bufferA.assign(static_cast<std::size_t>(_maxFrames), 0.0);
    _bufferB.assign(static_cast<std::size_t>(_maxFrames), 0.0);
}

double ReverseDelay::effectiveFeedback(double value) {
    // Tested before the clamp, so infinity gives 0 too and not maxFeedback.
    if (!std::isfinite(value)) return 0.0;
    return std::clamp(value, 0.0, maxFeedback);
}

BlockResult ReverseDelay::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count < 1) return finish(graph, count);

    // The length the next segment takes.
    const double rate = graph.engine->sampleRate();
    double seconds = _delay.floatValue(graph);
    // The cap uses the engine's rate, not the one the buffers were sized with: 240000 frames last
    // only 2.5 s at 96000 Hz.
    seconds = std::isfinite(seconds) ? std::clamp(seconds, 0.0, static_cast<double>(_maxFrames) / rate) : 0.0;
    const std::int64_t target = std::clamp<std::int64_t>(saturatingInt64(std::round(rate * seconds)), 1, _maxFrames);
    const double feedback = effectiveFeedback(_feedback.floatValue(graph));
    if (!_segLenInitialized) {
        _segLenInitialized = true;
        _phase = 0;
        _segLen = target;
    }

    double* out = _result.channel(0);
    double* record = _recordIsA ? _bufferA.data() : _bufferB.data();
    double* play = _recordIsA ? _bufferB.data() : _bufferA.data();
    std::int64_t p = _phase;
    std::int64_t length = _segLen;
    std::int64_t fade = std::min(length / 2, _fadeFrames);
    // Writes out[from, to) from the input `sampleAt(i)`.
    const auto run = [&](int from, int to, auto sampleAt) {
        for (int i = from; i < to; ++i) {
            const std::int64_t r = length - 1 - p;
            double gain = 1.0;
            if (fade >= 1) {
                // With length 10 and fade 4, p = 0 to 4 gives gains 0, 0.25, 0.5, 0.75 and 1, and
                // the last frame is back at 0.
                const std::int64_t edge = std::min(r, p);
                if (edge < fade) gain = static_cast<double>(edge) / static_cast<double>(fade);
            }
            const double y = gain * play[r];
            const double v = sampleAt(i) + feedback * y;
            record[p] = std::fabs(v) < silenceFloor ? 0.0 : v;
            out[i] = y;
            // The only place a running segment's length changes, so p and r stay inside the
            // buffers. The fade is worked out again because its cap is half the new length.
            if (++p == length) {
                std::swap(record, play);
                p = 0;
                length = target;
                fade = std::min(length / 2, _fadeFrames);
            }
        }
    };
    if (!_inputIsGenerator) {
        const double value = _input.floatValue(graph);
        run(0, count, [value](int) { return value; });
    } else {
        const InputSamples in = _input.readAllowingShortPull(graph, count, true);
        const double* pulled = in.pulledChannel(0);
        const double* x = pulled != nullptr ? pulled : silence().data();
        const int held = std::min(count, pulled != nullptr ? in.pulled.length : static_cast<int>(silence().size()));
        run(0, held, [x](int i) { return x[i]; });
        // The lambda captures its state by reference, so this call goes on at the position where
        // the previous one stopped.
        run(held, count, [](int) { return 0.0; });
    }
    _phase = p;
    _segLen = length;
    // However many swaps the block made, the pointer tells which buffer records now; the vectors
    // are not resized after construction, so the comparison holds.
    _recordIsA = record == _bufferA.data();
    return finish(graph, count);
}

}  // namespace fuzzmoor
