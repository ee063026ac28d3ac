#pragma once
// Plays its input back backwards, one segment at a time: while one buffer
// records the current segment, the other plays the previous one from its end
// to its start, and what it plays is fed back into the recording. The output
// is the wet signal only.
//
//   auto reversed = std::make_shared<ReverseDelay>(ReverseDelay::Parameters{
//       .input = guitar, .maxDelay = 5.0, .delay = timeKnob, .feedback = feedbackKnob,
//       .sampleRate = 48000.0, .fadeTime = 0.004});
//
// Every length is in seconds: the fields are named, so a call can neither
// swap two of them nor hand over frames where seconds belong unseen.
//
// Both buffers hold max(1, round(maxDelay x sampleRate)) frames and the fade
// max(0, round(fadeTime x sampleRate)) frames (halves away from zero), fixed
// when built; a compute allocates nothing. Per compute, at the engine's
// sample rate:
// - the delay is read once: not finite, it counts as 0; it is held within 0
//   ... what the buffers hold, and round(delay x rate), within 1 ... the
//   buffer length, is the segment length the next segment takes. A segment
//   in progress always runs to its end, so a moving delay never cuts one
//   short; the first compute starts the first segment at that length;
// - the feedback is read once and held within 0 ... 0.95 (NaN as 0).
// Per sample, at position p of a segment of L frames: the output is the
// playing buffer at L - 1 - p times the fade gain, e / F when the nearer end
// of the segment is e < F frames away (F = min(L / 2, fade frames); no fade
// when F is 0), else 1; the recording buffer at p takes input + feedback x
// output (stored as 0 below 1e-30 in magnitude). At the segment's end the
// buffers swap roles. The first segment plays a silent buffer, so the first
// reversed sound comes one segment after the start.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <vector>

namespace fuzzmoor {

class ReverseDelay final : public brellin::AudioGenerator {
public:
    struct Parameters {
        /// A generator is pulled (samples past a short pull, and a pull
        /// without a channel, read 0); anything else is read once per compute
        /// and serves every sample.
        brellin::ValidGeneratorInput input;
        /// Seconds: sizes both buffers, once.
        double maxDelay = 0.0;
        /// Seconds: the segment length, read once per compute.
        brellin::ValidGeneratorInput delay;
        /// Share of the output fed back into the recording, read once per compute.
        brellin::ValidGeneratorInput feedback;
        /// Hz: sizes the buffers and the fade, nothing else.
        double sampleRate = 0.0;
        /// Seconds of fade at either end of every segment.
        double fadeTime = 0.0;
    };

    static constexpr double maxFeedback = 0.95;

    /// A buffer length that is no number of frames (maxDelay x sampleRate not
    /// finite, or beyond any memory) stops the program.
    explicit ReverseDelay(const Parameters& parameters);

    brellin::BlockResult computeSamples(const brellin::SynthGraph& graph, int count) override;

    /// Frames each buffer holds: the longest segment.
    std::int64_t maxFrames() const { return _maxFrames; }
    std::int64_t fadeFrames() const { return _fadeFrames; }
    /// The length of the segment in progress (the buffer length before the first compute).
    std::int64_t segmentLength() const { return _segLen; }

    /// The feedback a read of `value` gives: within 0 ... maxFeedback, NaN as 0.
    static double effectiveFeedback(double value);

private:
    brellin::ValidGeneratorInput _input;
    bool _inputIsGenerator;
    brellin::ValidGeneratorInput _delay;
    brellin::ValidGeneratorInput _feedback;
    std::vector<double> _bufferA;
    std::vector<double> _bufferB;
    std::int64_t _maxFrames;
    /// A records and B plays while set.
    bool _recordIsA = true;
    std::int64_t _phase = 0;
    std::int64_t _segLen;
    bool _segLenInitialized = false;
    std::int64_t _fadeFrames;
};

}  // namespace fuzzmoor
