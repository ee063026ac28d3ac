#include "Platform/Audio/AudioBackendChoice.h"

#include "Platform/Audio/NullAudioBackend.h"
#include "Platform/Audio/RtAudioBackend.h"
#include "Platform/Log.h"

#include <cstdlib>

namespace platform {

std::vector<AudioBackendCandidate> standardAudioBackendCandidates() {
    std::vector<AudioBackendCandidate> candidates;
    for (const auto api : {RtAudioBackend::Api::jack, RtAudioBackend::Api::pulse, RtAudioBackend::Api::alsa}) {
        if (!RtAudioBackend::isCompiled(api)) continue;
        candidates.push_back({RtAudioBackend(api).name(), [api]() -> std::shared_ptr<AudioDeviceBackend> {
                                  return std::make_shared<RtAudioBackend>(api);
                              }});
    }
    return candidates;
}

bool hasOutputDevice(AudioDeviceBackend& backend) {
    AudioDeviceDirectory& directory = backend.directory();
    for (const AudioDeviceInfo& device : directory.devices())
        if (directory.channelCount(device.id, AudioScope::output) > 0) return true;
    return false;
}

std::optional<std::string> forcedAudioBackendName() {
    const char* value = std::getenv("FUZZMOOR_AUDIO_BACKEND");
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::shared_ptr<AudioDeviceBackend> chooseAudioBackend(const std::vector<AudioBackendCandidate>& candidates,
                                                       const std::optional<std::string>& forced) {
    if (forced) {
        if (*forced == "null") return std::make_shared<NullAudioBackend>();
        for (const AudioBackendCandidate& candidate : candidates) {
            if (candidate.name != *forced) continue;
            if (auto backend = candidate.make()) return backend;
        }
        logLine("[Brellin] Warning: FUZZMOOR_AUDIO_BACKEND names no available backend (\"" + *forced +
                "\"); choosing one");
    }
    for (const AudioBackendCandidate& candidate : candidates) {
        auto backend = candidate.make();
        if (backend && hasOutputDevice(*backend)) return backend;
    }
    return std::make_shared<NullAudioBackend>();
}

std::shared_ptr<AudioDeviceBackend> chooseAudioBackend() {
    return chooseAudioBackend(standardAudioBackendCandidates(), forcedAudioBackendName());
}

}  // namespace platform
