#pragma once
// One audio backend (RtAudio over JACK, PulseAudio or ALSA; the clock-paced
// null device; the tests' stepping device) behind one small interface, so the
// engine's device driver and its block-size adapter never see which one runs.
//
// A backend opens streams; a stream calls its callback on the backend's
// real-time thread once per device period, with non-interleaved 32-bit float
// channels. The period is the backend's to choose (JACK and PipeWire impose
// theirs) and may change from call to call, but never exceeds the stream's
// `maxPeriodFrames()`.
#include "Platform/Audio/AudioDeviceDirectory.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {

struct AudioStreamRequest {
    /// 0: the backend's default device.
    AudioDeviceId outputDevice = 0;
    /// 0: the backend's default device. Ignored without input channels.
    AudioDeviceId inputDevice = 0;
    std::uint32_t outputChannels = 0;
    /// 0 opens no input stream at all.
    std::uint32_t inputChannels = 0;
    double sampleRate = 48000.0;
    /// What we ask for; the backend may pick another period.
    std::uint32_t periodFrames = 512;
};

/// Runs on the real-time thread: no allocation, lock, wait or throw.
class AudioDeviceCallback {
public:
    /// `input` holds `inputChannels` arrays and `output` `outputChannels`
    /// arrays, each of `frames` samples; a device may offer more output
    /// channels than were asked for. `input` is null without input channels.
    virtual void deviceCallback(const float* const* input, std::uint32_t inputChannels,
                                float* const* output, std::uint32_t outputChannels,
                                std::uint32_t frames) noexcept = 0;

protected:
    ~AudioDeviceCallback() = default;
};

/// A failed backend call, carried out of open, start or stop. `status` is a
/// negative backend code (for RtAudio, minus its error type).
class AudioDeviceError : public std::runtime_error {
public:
    enum class Stage { open, start, stop, query };

    AudioDeviceError(Stage stage, int status, const std::string& message)
        : std::runtime_error(message), _stage(stage), _status(status) {}

    Stage stage() const { return _stage; }
    int status() const { return _status; }

private:
    Stage _stage;
    int _status;
};

class AudioStream {
public:
    /// Stops the stream if it runs, then closes it.
    virtual ~AudioStream() = default;

    /// Throws AudioDeviceError (stage start).
    virtual void start() = 0;
    /// Once it returns no callback runs or begins. Errors are swallowed:
    /// nothing can be done about a device that will not stop.
    virtual void stop() noexcept = 0;
    /// The rate the stream actually runs at.
    virtual double sampleRate() const = 0;
    /// The largest `frames` a callback will see; buffers sized for it never
    /// overflow.
    virtual std::uint32_t maxPeriodFrames() const = 0;
    /// Over- and underruns the backend flagged to the callback so far.
    virtual std::uint64_t xrunCount() const { return 0; }
    /// The last asynchronous error the backend reported on its own thread
    /// (0 when none), for the control side to report.
    virtual int asyncErrorStatus() const { return 0; }
};

class AudioDeviceBackend {
public:
    virtual ~AudioDeviceBackend() = default;

    /// "jack", "pulse", "alsa", "null" or a test's name.
    virtual std::string name() const = 0;
    virtual AudioDeviceDirectory& directory() = 0;
    /// Opens (but does not start) a stream that calls `callback`, which must
    /// outlive it. Throws AudioDeviceError (stage open).
    virtual std::unique_ptr<AudioStream> open(const AudioStreamRequest& request,
                                              AudioDeviceCallback& callback) = 0;
};

}  // namespace platform
