/*
 * Feeds blocks of interleaved float frames through one libsoxr converter, keeping beside it the
 * channel count and a flag for the end of the input. process() passes the caller's buffers
 * straight to soxr and reports how many frames were taken and written, so input that was not used
 * has to be offered again. Once endOfInput() has set the flag, process() gives soxr a null input,
 * which makes it hand out the frames it still holds. clear() resets the converter and the flag
 * together, so a new stream can start.
 */
#include "Platform/AudioFile/StreamResampler.h"

#include "Platform/Precondition.h"

#include <soxr.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace platform {

struct StreamResampler::State {
    soxr_t converter = nullptr;
    int channels = 0;
    bool endOfInput = false;
};

StreamResampler::StreamResampler(double inputRate, double outputRate, int channels)
    : _state(std::make_unique<State>()) {
    precondition(std::isfinite(inputRate) && inputRate > 0 && std::isfinite(outputRate) && outputRate > 0,
                 "StreamResampler: sample rates must be finite and above 0");
    precondition(channels >= 1, "StreamResampler: at least one channel");
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    _state->converter =
        soxr_create(inputRate, outputRate, static_cast<unsigned>(channels), &error, &io, &quality, nullptr);
    // The destructor does not run when a constructor throws, and State holds a plain handle, so
    // the converter has to be deleted here.
    if (error != nullptr || _state->converter == nullptr) {
        if (_state->converter != nullptr) soxr_delete(_state->converter);
        throw std::runtime_error(std::string("cannot make the sample-rate converter: ") +
                                 (error != nullptr ? error : "unknown error"));
    }
    _state->channels = channels;
}

StreamResampler::~StreamResampler() {
    if (_state->converter != nullptr) soxr_delete(_state->converter);
}

StreamResampler::Result StreamResampler::process(const float* input, std::int64_t inputFrames, float* output,
                                                 std::int64_t outputCapacity) {
    precondition(inputFrames >= 0 && outputCapacity >= 0, "StreamResampler::process: negative frame count");
    precondition(input != nullptr || inputFrames == 0, "StreamResampler::process: frames without samples");
    precondition(!_state->endOfInput || inputFrames == 0, "StreamResampler::process: input after its end");
    Result result;
    // With nothing to feed and no room to write, soxr is not called: both counts and the status
    // stay 0, even while the tail is draining.
    if (outputCapacity == 0 && inputFrames == 0) return result;

    // A null input is how the converter learns the input has ended, so until
    // then an empty call must still pass a real pointer.
    static const float nothing = 0;
    const float* in = _state->endOfInput ? nullptr : (input != nullptr ? input : &nothing);
    std::size_t used = 0;
    std::size_t written = 0;
    const soxr_error_t error =
        soxr_process(_state->converter, in, static_cast<std::size_t>(inputFrames), &used, output,
                     static_cast<std::size_t>(outputCapacity), &written);
    result.inputFramesUsed = static_cast<std::int64_t>(used);
    result.outputFramesWritten = static_cast<std::int64_t>(written);
    result.status = error != nullptr ? 1 : 0;
    return result;
}

void StreamResampler::endOfInput() { _state->endOfInput = true; }

void StreamResampler::clear() {
    soxr_clear(_state->converter);
    _state->endOfInput = false;
}

int StreamResampler::channels() const { return _state->channels; }

}  // namespace platform
