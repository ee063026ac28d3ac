#pragma once
// The device of a machine without a sound card: a thread of its own calls the
// stream's callback with silent input once per period, paced by a monotonic
// clock, and throws the output away. The engine then runs, and its clock
// advances, at the rate a real device would give it.
//
// Callback n is due at start + n x period, computed from the start rather
// than added up, so the pacing never drifts; callbacks that fall behind (a
// stalled process, a manual clock moved far ahead) are made up back to back.
#include "Platform/Audio/AudioDevice.h"
#include "Platform/Audio/ScriptedAudioDeviceDirectory.h"
#include "Platform/Clock.h"

#include <memory>
#include <string>

namespace platform {

class NullAudioBackend final : public AudioDeviceBackend {
public:
    /// One device, id 1, "null", 2 in and 2 out, the default input and
    /// output, with no nominal rate of its own: it runs at whatever rate a
    /// stream asks for. Its streams accept any channel counts.
    static ScriptedAudioDeviceDirectory::Script defaultScript();

    /// Paced by the process's steady clock.
    NullAudioBackend();
    explicit NullAudioBackend(std::shared_ptr<MonotonicClock> clock);
    ~NullAudioBackend() override;
    NullAudioBackend(const NullAudioBackend&) = delete;
    NullAudioBackend& operator=(const NullAudioBackend&) = delete;

    /// "null".
    std::string name() const override;
    AudioDeviceDirectory& directory() override;
    const std::shared_ptr<MonotonicClock>& clock() const { return _clock; }

    /// A stream at the request's rate and period (its `maxPeriodFrames()`),
    /// with the request's channel counts. Throws AudioDeviceError (open) for
    /// a rate that is not finite and positive or a period of 0 frames.
    std::unique_ptr<AudioStream> open(const AudioStreamRequest& request,
                                      AudioDeviceCallback& callback) override;

private:
    std::shared_ptr<MonotonicClock> _clock;
    ScriptedAudioDeviceDirectory _directory;
};

}  // namespace platform
