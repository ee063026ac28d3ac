#pragma once
// Streaming sample-rate conversion of interleaved float frames (libsoxr), for
// input files whose rate is not the engine's. Feed it blocks as they are read,
// then flush it at the end of the input so the converter's tail comes out.
#include <cstdint>
#include <memory>

namespace platform {

class StreamResampler {
public:
    /// Rates above 0, `channels` at least 1. Throws std::runtime_error when
    /// the converter cannot be made.
    StreamResampler(double inputRate, double outputRate, int channels);
    ~StreamResampler();
    StreamResampler(const StreamResampler&) = delete;
    StreamResampler& operator=(const StreamResampler&) = delete;

    struct Result {
        std::int64_t inputFramesUsed = 0;
        std::int64_t outputFramesWritten = 0;
        /// 0, or non-zero when the converter failed.
        int status = 0;
    };

    /// Converts up to `inputFrames` frames, writing at most `outputCapacity`
    /// frames. `input` null with 0 frames after `endOfInput()` drains the tail.
    Result process(const float* input, std::int64_t inputFrames, float* output,
                   std::int64_t outputCapacity);
    /// No more input will come: later calls flush what the converter holds.
    void endOfInput();
    /// Forgets everything fed so far, the end of input included, so the
    /// converter starts a new stream without being made again.
    void clear();
    int channels() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace platform
