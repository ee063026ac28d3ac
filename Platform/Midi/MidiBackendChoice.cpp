/*
 * Picks the MIDI service by walking an ordered list of candidates, each pairing a name with a
 * probe and a factory. Probing and making are separate closures, so listing names or forcing a
 * choice runs no probe. The environment is read afresh on each call that needs it, and nothing is
 * cached here. When no candidate is usable, the result is still a backend object, one that carries
 * the collected reasons.
 */
#include "Platform/Midi/MidiBackendChoice.h"

#include "Platform/Audio/AudioBackendChoice.h"
#include "Platform/Log.h"
#include "Platform/Midi/AlsaMidiBackend.h"
#include "Platform/Midi/JackMidiBackend.h"
#include "Platform/Midi/NoMidiBackend.h"

#include <cstdlib>

namespace platform {

namespace {
constexpr const char* noneName = "none";
}

std::vector<MidiBackendCandidate> standardMidiBackendCandidates(std::shared_ptr<JackClientHost> jackHost) {
    return {
        {"alsa",
         [] {
             return AlsaMidiBackend::sequencerOpens()
                        ? std::string()
                        : "no ALSA sequencer (" + std::string(AlsaMidiBackend::sequencerDevice) + ")";
         },
         []() -> std::shared_ptr<MidiBackend> { return std::make_shared<AlsaMidiBackend>(); }},
        {"jack",
         [jackHost] {
             // The probe asks for the same server name that the factory below passes on, so both
             // concern one server; without a host the name stays unset. Both closures hold a share
             // of the host, keeping it alive as long as the list.
             const std::optional<std::string> server =
                 jackHost ? jackHost->options().serverName : std::optional<std::string>();
             return JackMidiBackend::serverAnswers(server) ? std::string() : std::string("no JACK server");
         },
         [jackHost]() -> std::shared_ptr<MidiBackend> {
             JackMidiBackend::Options options;
             options.host = jackHost;
             if (jackHost) options.serverName = jackHost->options().serverName;
             return std::make_shared<JackMidiBackend>(std::move(options));
         }},
    };
}

std::vector<std::string> midiBackendNames() {
    std::vector<std::string> names;
    for (const MidiBackendCandidate& candidate : standardMidiBackendCandidates()) names.push_back(candidate.name);
    names.push_back(noneName);
    return names;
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
        if (*forced == noneName)
            return std::make_shared<NoMidiBackend>(-ENODEV, "FUZZMOOR_MIDI_BACKEND is \"none\"");
        // The match is exact and case-sensitive: "jack" makes JACK at once, while "JACK" falls
        // through to the warning and then to probing in order.
        for (const MidiBackendCandidate& candidate : candidates)
            if (candidate.name == *forced)
                return candidate.make();
        std::vector<std::string> names;
        for (const MidiBackendCandidate& candidate : candidates) names.push_back(candidate.name);
        names.push_back(noneName);
        logLine("[Brellin] Warning: FUZZMOOR_MIDI_BACKEND names no MIDI backend (\"" + *forced +
                "\"); the valid names are " + listedNames(names) + "; choosing one");
    }
    std::vector<std::string> reasons;
    // Stops at the first empty reason, so a later candidate is not probed once an earlier one is
    // usable.
    for (const MidiBackendCandidate& candidate : candidates) {
        std::string reason = candidate.unavailableReason();
        if (reason.empty())
            return candidate.make();
        reasons.push_back(std::move(reason));
    }
    // Each pass above either returns or adds a reason, so `reasons` is empty here only when
    // `candidates` was.
    return std::make_shared<NoMidiBackend>(-ENODEV, reasons.empty() ? std::string("no MIDI service was found")
                                                                     : listedNames(reasons));
}

std::shared_ptr<MidiBackend> chooseMidiBackend(std::shared_ptr<JackClientHost> jackHost) {
    return chooseMidiBackend(standardMidiBackendCandidates(std::move(jackHost)), forcedMidiBackendName());
}

}  // namespace platform
