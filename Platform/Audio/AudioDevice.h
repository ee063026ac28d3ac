#pragma once
// One audio backend (a JACK client on libjack; RtAudio over PulseAudio or
// ALSA; the clock-paced null device; the tests' stepping device) behind one
// small interface, so the engine's device driver and its block-size adapter
// never see which one runs.
//
// A backend opens streams; a stream calls its callback on the backend's
// real-time thread once per device period, with non-interleaved 32-bit float
// channels: the input of that very period, and the output it is to play. The
// period is the backend's to choose (JACK and PipeWire impose theirs) and may
// change from call to call, but never exceeds the stream's
// `maxPeriodFrames()`; a backend that announces a new period (a JACK server's
// buffer-size change) tells the callback first, off the real-time thread.
#include "Platform/Audio/AudioDeviceDirectory.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {

class JackClientHost;

/// The statuses the backends report: 0 for success, a negative code
/// otherwise (RtAudio's error types, negated).
struct AudioDeviceStatus {
    static constexpr int unspecified = -2;
    static constexpr int noDevicesFound = -3;
    static constexpr int invalidDevice = -4;
    static constexpr int memoryError = -5;
    static constexpr int invalidParameter = -6;
    static constexpr int invalidUse = -7;
    static constexpr int driverError = -8;
    static constexpr int systemError = -9;
    static constexpr int threadError = -10;
    /// The audio server the backend talks to does not answer.
    static constexpr int noServer = -11;
};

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

    /// Off the real-time thread, before the first callback of the new period:
    /// every callback from now on is `frames` long (at most; the stream's
    /// `maxPeriodFrames()` follows).
    virtual void devicePeriodChanged(std::uint32_t /*frames*/) {}
    /// Off the real-time thread: the frames this callback adds between a
    /// device input and the output made from it, when every period is
    /// `periodFrames` long. A backend declares it to the audio server.
    virtual std::uint32_t addedLatencyFrames(std::uint32_t /*periodFrames*/) const { return 0; }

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
    /// The name other programs see the stream under (a JACK client's name);
    /// empty where there is none.
    virtual std::string clientName() const { return {}; }
};

class AudioDeviceBackend {
public:
    virtual ~AudioDeviceBackend() = default;

    /// "jack", "pulse", "alsa", "null" or a test's name.
    virtual std::string name() const = 0;
    virtual AudioDeviceDirectory& directory() = 0;
    /// Why the backend finds no device to play through, in a few words ("no
    /// server running", "no sound card"); empty when it finds one. Probes.
    virtual std::string unavailableReason();
    /// The JACK client the backend's streams live on, for other JACK work of
    /// the program (its MIDI ports) to join; null off JACK.
    virtual std::shared_ptr<JackClientHost> jackClientHost() const { return nullptr; }
    /// Opens (but does not start) a stream that calls `callback`, which must
    /// outlive it. Throws AudioDeviceError (stage open).
    virtual std::unique_ptr<AudioStream> open(const AudioStreamRequest& request,
                                              AudioDeviceCallback& callback) = 0;
};

}  // namespace platform
