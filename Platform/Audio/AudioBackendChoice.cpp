/*
 * Builds an ordered list of ways to make an audio backend and settles on the first one that can
 * play sound. The list holds factories, so a backend further down is not made once an earlier one
 * is taken. A forced name skips the probe; without a match the choice falls back to walking the
 * list, and the null device ends that walk. The reporting function returns its findings as data,
 * and the wrapper around it turns an unmatched forced name into a log line.
 */
#include "Platform/Audio/AudioBackendChoice.h"

#include "Platform/Audio/JackAudioBackend.h"
#include "Platform/Audio/LibraryMessages.h"
#include "Platform/Audio/NullAudioBackend.h"
#include "Platform/Audio/RtAudioBackend.h"
#include "Platform/Log.h"

#include <cstdlib>

namespace platform {

namespace {
constexpr const char* nullName = "null";
}

// The default probe for a backend that has no closer explanation. The empty string is what the
// chooser reads as usable, so an override must return text whenever the backend should be passed
// over.
std::string AudioDeviceBackend::unavailableReason() {
    return hasOutputDevice(*this) ? std::string() : std::string("no device with output channels");
}

std::vector<AudioBackendCandidate> standardAudioBackendCandidates() {
    std::vector<AudioBackendCandidate> candidates;
    candidates.push_back({"jack", []() -> std::shared_ptr<AudioDeviceBackend> {
                              return std::make_shared<JackAudioBackend>();
                          }});
    // The order here is the probing order, so PulseAudio is tried before ALSA.
    for (const auto api : {RtAudioBackend::Api::pulse, RtAudioBackend::Api::alsa}) {
        if (!RtAudioBackend::isCompiled(api)) continue;
        // The first instance serves only to read the name. The factory captures api by value
        // because it is called after the loop variable is gone.
        candidates.push_back({RtAudioBackend(api).name(), [api]() -> std::shared_ptr<AudioDeviceBackend> {
                                  return std::make_shared<RtAudioBackend>(api);
                              }});
    }
    return candidates;
}

std::vector<std::string> audioBackendNames() {
    std::vector<std::string> names;
    for (const AudioBackendCandidate& candidate : standardAudioBackendCandidates()) names.push_back(candidate.name);
    names.push_back(nullName);
    return names;
}

std::string audioBackendDisplayName(const std::string& name) {
    if (name == "jack") return "JACK";
    if (name == "pulse") return "PulseAudio";
    if (name == "alsa") return "ALSA";
    return name;
}

std::string listedNames(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // With four names, i = 1 and 2 put a comma before the name and i = 3 puts " and "; two
        // names get only " and ".
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

bool hasOutputDevice(AudioDeviceBackend& backend) {
    AudioDeviceDirectory& directory = backend.directory();
    // A device whose channel count cannot be read reports 0 and so counts as having no output.
    for (const AudioDeviceInfo& device : directory.devices())
        if (directory.channelCount(device.id, AudioScope::output) > 0) return true;
    return false;
}

std::optional<std::string> forcedAudioBackendName() {
    const char* value = std::getenv("FUZZMOOR_AUDIO_BACKEND");
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

AudioBackendChoice chooseAudioBackendReporting(const std::vector<AudioBackendCandidate>& candidates,
                                               const std::optional<std::string>& forced) {
    routeAudioLibraryMessages();
    AudioBackendChoice choice;
    if (forced) {
        // Matched ahead of the loop because the standard candidates do not include the null
        // device.
        if (*forced == nullName) {
            choice.backend = std::make_shared<NullAudioBackend>();
            return choice;
        }
        for (const AudioBackendCandidate& candidate : candidates) {
            if (candidate.name != *forced) continue;
            if (auto backend = candidate.make()) {
                choice.backend = std::move(backend);
                return choice;
            }
        }
        choice.unknownForcedName = forced;
    }
    for (const AudioBackendCandidate& candidate : candidates) {
        auto backend = candidate.make();
        if (!backend) {
            choice.passedOver.push_back({candidate.name, "not built in"});
            continue;
        }
        // This is the probe; a forced backend returned above never reaches it.
        std::string reason = backend->unavailableReason();
        if (reason.empty()) {
            choice.backend = std::move(backend);
            return choice;
        }
        choice.passedOver.push_back({candidate.name, std::move(reason)});
    }
    // Reached when every candidate was passed over or the list is empty, so the caller always gets
    // a backend.
    choice.backend = std::make_shared<NullAudioBackend>();
    return choice;
}

std::shared_ptr<AudioDeviceBackend> chooseAudioBackend(const std::vector<AudioBackendCandidate>& candidates,
                                                       const std::optional<std::string>& forced) {
    AudioBackendChoice choice = chooseAudioBackendReporting(candidates, forced);
    if (choice.unknownForcedName) {
        // Listed from the candidates given, not the standard ones, so the warning fits the list
        // that was searched.
        std::vector<std::string> names;
        for (const AudioBackendCandidate& candidate : candidates) names.push_back(candidate.name);
        names.push_back(nullName);
        logLine("[Brellin] Warning: FUZZMOOR_AUDIO_BACKEND names no audio backend (\"" + *choice.unknownForcedName +
                "\"); the valid names are " + listedNames(names) + "; choosing one");
    }
    return std::move(choice.backend);
}

std::shared_ptr<AudioDeviceBackend> chooseAudioBackend() {
    return chooseAudioBackend(standardAudioBackendCandidates(), forcedAudioBackendName());
}

}  // namespace platform
