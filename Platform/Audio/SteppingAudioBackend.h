#pragma once
// A device for tests: its streams run only when the test calls `step`, on the
// test's own thread, with whatever period the test picks. That makes periods
// the real servers never offer (441, 100, one that changes every call)
// testable frame by frame, and failures injectable at open, start and stop.
//
//   auto backend = std::make_shared<SteppingAudioBackend>();
//   ... open and start a stream through the code under test ...
//   backend->step(256, {in0.data()}, {out0.data(), out1.data()});
#include "Platform/Audio/AudioDevice.h"
#include "Platform/Audio/ScriptedAudioDeviceDirectory.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class SteppingAudioBackend final : public AudioDeviceBackend {
public:
    /// What a new stream reports as its largest period unless told otherwise.
    static constexpr std::uint32_t defaultMaxPeriodFrames = 4096;

    /// One duplex device, id 1, "Stepping Device", 2 in and 2 out at 48000 Hz,
    /// the default input and output.
    static ScriptedAudioDeviceDirectory::Script defaultScript();

    SteppingAudioBackend();
    explicit SteppingAudioBackend(std::shared_ptr<ScriptedAudioDeviceDirectory> directory);
    ~SteppingAudioBackend() override;
    SteppingAudioBackend(const SteppingAudioBackend&) = delete;
    SteppingAudioBackend& operator=(const SteppingAudioBackend&) = delete;

    /// "stepping".
    std::string name() const override;
    AudioDeviceDirectory& directory() override;
    ScriptedAudioDeviceDirectory& scriptedDirectory();
    const std::shared_ptr<ScriptedAudioDeviceDirectory>& sharedDirectory() const;

    /// The stream runs at the nominal rate the directory gives for the output
    /// device (the default output when the request names none), or at the
    /// request's rate when that cannot be read. Throws AudioDeviceError (open)
    /// when a failure was injected for it.
    std::unique_ptr<AudioStream> open(const AudioStreamRequest& request,
                                      AudioDeviceCallback& callback) override;

    /// What streams opened from now on report as `maxPeriodFrames()`.
    void setMaxPeriodFrames(std::uint32_t frames);
    std::uint32_t maxPeriodFrames() const;

    /// The next open, start or stop fails with `status` (once per stage). A
    /// failed stop still stops: the interface swallows stop errors, and the
    /// stream must not call back afterwards; it is counted in
    /// `failedStops()`. The query stage does not apply to this backend.
    void failNext(AudioDeviceError::Stage stage, int status);
    int failedStops() const;

    /// The last request `open` was given (failed opens included).
    std::optional<AudioStreamRequest> lastRequest() const;
    /// Streams opened and not yet destroyed.
    int openStreams() const;
    /// Whether some open stream has been started and not stopped.
    bool isRunning() const;
    /// Callbacks made so far, over every stream.
    std::uint64_t callbackCount() const;

    /// Calls the running stream's callback once, on the calling thread, and
    /// returns true; false when no stream runs. The callback sees exactly the
    /// request's input channels: `input` beyond them is ignored, and missing
    /// ones read silence (then `frames` may not exceed the stream's
    /// `maxPeriodFrames()`). It sees every array of `output`, however many the
    /// request asked for. Allocates nothing; `stop()` waits for a step that
    /// runs on another thread.
    bool step(std::uint32_t frames, const std::vector<const float*>& input,
              const std::vector<float*>& output);

    /// Adds to what the open streams report as `xrunCount()`.
    void injectXruns(std::uint64_t count);
    /// What the open streams report as `asyncErrorStatus()` from now on.
    void injectAsyncError(int status);

    struct Shared;

private:
    std::shared_ptr<ScriptedAudioDeviceDirectory> _directory;
    std::shared_ptr<Shared> _shared;
};

}  // namespace platform
