#pragma once
// Which backend the live driver runs on: JACK when a server answers, else
// PulseAudio, else ALSA, else the clock-paced null device. A backend counts
// only when it finds a device with output channels. The environment variable
// FUZZMOOR_AUDIO_BACKEND (one of `audioBackendNames()`) forces one without
// probing.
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

/// JACK on libjack, then PulseAudio and ALSA over RtAudio (leaving out what
/// the installed RtAudio was built without).
std::vector<AudioBackendCandidate> standardAudioBackendCandidates();

/// The names FUZZMOOR_AUDIO_BACKEND takes: the standard candidates' and "null".
std::vector<std::string> audioBackendNames();
/// What the player knows a backend as: "JACK", "PulseAudio", "ALSA"; other
/// names as they are.
std::string audioBackendDisplayName(const std::string& name);

/// Whether some device of the backend has output channels. Probing a JACK
/// backend never starts a server.
bool hasOutputDevice(AudioDeviceBackend& backend);

/// The value of FUZZMOOR_AUDIO_BACKEND, when set and not empty.
std::optional<std::string> forcedAudioBackendName();

/// A backend chosen, and what the choice found on the way.
struct AudioBackendChoice {
    struct PassedOver {
        std::string name;
        /// In a few words: "no server running", "no sound card".
        std::string reason;
    };
    std::shared_ptr<AudioDeviceBackend> backend;
    /// The candidates tried before the one chosen, in order.
    std::vector<PassedOver> passedOver;
    /// The forced name, when it names no backend (the choice then probed).
    std::optional<std::string> unknownForcedName;
};

/// `forced` names the candidate to take without probing ("null": the null
/// device); an unknown name is set aside in the result. Otherwise the first
/// candidate that finds an output device, else the null device. Logs nothing.
AudioBackendChoice chooseAudioBackendReporting(const std::vector<AudioBackendCandidate>& candidates,
                                               const std::optional<std::string>& forced);

/// The same backend, with a warning line for an unknown forced name that
/// lists the valid ones.
std::shared_ptr<AudioDeviceBackend> chooseAudioBackend(const std::vector<AudioBackendCandidate>& candidates,
                                                       const std::optional<std::string>& forced);

/// The standard candidates and the environment's setting.
std::shared_ptr<AudioDeviceBackend> chooseAudioBackend();

/// "jack, pulse, alsa and null": names as a sentence writes them.
std::string listedNames(const std::vector<std::string>& names);

}  // namespace platform
