#pragma once
// The application's live driver and whether it will reach real hardware.
#include "BrellinSynth/Engine/Core/AudioDriver.h"
#include "Platform/Audio/AudioBackendChoice.h"

#include <memory>
#include <vector>

namespace brellin {

/// A new CoreAudioDriver on the backend the backend choice picks (the null
/// device when no backend finds an output device).
std::unique_ptr<AudioDriver> makeDefaultAudioDriver();
/// The same choice among `candidates`, with the environment's setting.
std::unique_ptr<AudioDriver> makeDefaultAudioDriver(const std::vector<platform::AudioBackendCandidate>& candidates);

/// Whether the chosen backend is a real one rather than the null device.
/// Probes the backends on every call.
bool isLiveAudioAvailable();
bool isLiveAudioAvailable(const std::vector<platform::AudioBackendCandidate>& candidates);

}  // namespace brellin
