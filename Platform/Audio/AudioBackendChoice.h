#pragma once
// Which backend the live driver runs on: JACK when a server answers, else
// PulseAudio, else ALSA, else the clock-paced null device. A backend counts
// only when its directory finds a device with output channels. The
// environment variable FUZZMOOR_AUDIO_BACKEND (jack, pulse, alsa or null)
// forces one without probing.
#include "Platform/Audio/AudioDevice.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct AudioBackendCandidate {
    /// What FUZZMOOR_AUDIO_BACKEND calls it.
    std::string name;
    /// Makes the backend; may return null when it cannot exist here.
    std::function<std::shared_ptr<AudioDeviceBackend>()> make;
};

/// JACK, PulseAudio and ALSA over RtAudio, in that order, leaving out what
/// the installed RtAudio was built without.
std::vector<AudioBackendCandidate> standardAudioBackendCandidates();

/// Whether some device of the backend has output channels. Probing a JACK
/// backend never starts a server.
bool hasOutputDevice(AudioDeviceBackend& backend);

/// The value of FUZZMOOR_AUDIO_BACKEND, when set and not empty.
std::optional<std::string> forcedAudioBackendName();

/// `forced` names the candidate to take without probing ("null": the null
/// device); an unknown name is reported and ignored. Otherwise the first
/// candidate that finds an output device, else the null device.
std::shared_ptr<AudioDeviceBackend> chooseAudioBackend(const std::vector<AudioBackendCandidate>& candidates,
                                                       const std::optional<std::string>& forced);

/// The standard candidates and the environment's setting.
std::shared_ptr<AudioDeviceBackend> chooseAudioBackend();

}  // namespace platform
