/*
 * Chooses a backend from a candidate list and the forced backend name, then wraps it in a new
 * driver or tells whether it is a real device. Overloads without a list use the standard
 * candidates.
 */
#include "BrellinSynth/Drivers/DefaultAudioDriver.h"

#include "BrellinSynth/Drivers/CoreAudioDriver.h"

namespace brellin {

namespace {
// Must equal the null device's name(), or isLiveAudioAvailable would count it as real.
constexpr const char* nullBackendName = "null";
}

std::unique_ptr<AudioDriver> makeDefaultAudioDriver() {
    return makeDefaultAudioDriver(platform::standardAudioBackendCandidates());
}

std::unique_ptr<AudioDriver> makeDefaultAudioDriver(const std::vector<platform::AudioBackendCandidate>& candidates) {
    return std::make_unique<CoreAudioDriver>(
        platform::chooseAudioBackend(candidates, platform::forcedAudioBackendName()));
}

bool isLiveAudioAvailable() { return isLiveAudioAvailable(platform::standardAudioBackendCandidates()); }

bool isLiveAudioAvailable(const std::vector<platform::AudioBackendCandidate>& candidates) {
    const auto backend = platform::chooseAudioBackend(candidates, platform::forcedAudioBackendName());
    return backend->name() != nullBackendName;
}

}  // namespace brellin
