#pragma once
// The live backend for PulseAudio and ALSA: RtAudio over one of them. (JACK
// has a backend of its own on libjack, JackAudioBackend.)
//
// RtAudio numbers devices from 0; the directory's ids are that index plus 1,
// so that 0 keeps meaning "the default". Every call into RtAudio happens on
// the control side and is wrapped: an RtAudio error comes out as a negative
// status (minus its error type) or as an AudioDeviceError carrying one.
// Streams are 32-bit float, non-interleaved, at the request's rate, with the
// request's period asked for and real-time scheduling asked for.
#include "Platform/Audio/AudioDevice.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

/// The statuses this backend reports: minus RtAudio's error type.
using RtAudioStatus = AudioDeviceStatus;

class RtAudioBackend final : public AudioDeviceBackend {
public:
    enum class Api { pulse, alsa };

    /// Talks to nothing yet: the first directory question or open does.
    explicit RtAudioBackend(Api api);
    ~RtAudioBackend() override;
    RtAudioBackend(const RtAudioBackend&) = delete;
    RtAudioBackend& operator=(const RtAudioBackend&) = delete;

    /// Whether the installed RtAudio was built with `api`.
    static bool isCompiled(Api api);

    Api api() const { return _api; }
    /// "pulse" or "alsa".
    std::string name() const override;
    AudioDeviceDirectory& directory() override;
    /// "no server running" (PulseAudio) or "no sound card" (ALSA) when the
    /// API lists no device at all.
    std::string unavailableReason() override;
    std::unique_ptr<AudioStream> open(const AudioStreamRequest& request, AudioDeviceCallback& callback) override;

    /// The stream name of the last successful open. Each open gets a name of
    /// its own, unique in the process and across processes.
    std::string lastStreamName() const;

private:
    class Directory;

    Api _api;
    std::unique_ptr<Directory> _directory;
    mutable std::mutex _nameMutex;
    std::string _lastStreamName;
};

}  // namespace platform
