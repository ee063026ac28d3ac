#include "Platform/Midi/MidiBackendChoice.h"

#include "Platform/Log.h"
#include "Platform/Midi/AlsaMidiBackend.h"
#include "Platform/Midi/JackMidiBackend.h"
#include "Platform/Midi/NoMidiBackend.h"

#include <cstdlib>

namespace platform {

std::vector<MidiBackendCandidate> standardMidiBackendCandidates() {
    return {
        {"alsa", [] { return AlsaMidiBackend::sequencerOpens(); },
         []() -> std::shared_ptr<MidiBackend> { return std::make_shared<AlsaMidiBackend>(); }},
        {"jack", [] { return JackMidiBackend::serverAnswers(); },
         []() -> std::shared_ptr<MidiBackend> { return std::make_shared<JackMidiBackend>(); }},
    };
}

std::optional<std::string> forcedMidiBackendName() {
    const char* value = std::getenv("FUZZMOOR_MIDI_BACKEND");
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

std::shared_ptr<MidiBackend> chooseMidiBackend(const std::vector<MidiBackendCandidate>& candidates,
                                               const std::optional<std::string>& forced) {
    if (forced) {
        if (*forced == "none")
            return std::make_shared<NoMidiBackend>();
        for (const MidiBackendCandidate& candidate : candidates)
            if (candidate.name == *forced)
                return candidate.make();
        logLine("[Brellin] Warning: FUZZMOOR_MIDI_BACKEND names no MIDI backend (\"" + *forced +
                "\"); choosing one");
    }
    for (const MidiBackendCandidate& candidate : candidates)
        if (candidate.usable())
            return candidate.make();
    return std::make_shared<NoMidiBackend>();
}

std::shared_ptr<MidiBackend> chooseMidiBackend() {
    return chooseMidiBackend(standardMidiBackendCandidates(), forcedMidiBackendName());
}

}  // namespace platform
