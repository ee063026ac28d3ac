#pragma once
// Which MIDI service the engine's MIDI client talks to: the ALSA sequencer
// when a sequencer client opens (it sees hardware controllers directly),
// else JACK MIDI when a server answers (never starting one), else no MIDI.
// The environment variable FUZZMOOR_MIDI_BACKEND (alsa, jack or none) forces
// one without probing, as FUZZMOOR_AUDIO_BACKEND does for audio.
#include "Platform/Midi/MidiBackend.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct MidiBackendCandidate {
    /// What FUZZMOOR_MIDI_BACKEND calls it.
    std::string name;
    /// Whether the service is there to talk to; only asked when choosing in order.
    std::function<bool()> usable;
    std::function<std::shared_ptr<MidiBackend>()> make;
};

/// The ALSA sequencer, then JACK MIDI.
std::vector<MidiBackendCandidate> standardMidiBackendCandidates();

/// The value of FUZZMOOR_MIDI_BACKEND, when set and not empty.
std::optional<std::string> forcedMidiBackendName();

/// `forced` names the candidate to make without probing ("none": no MIDI),
/// so a forced backend that cannot work fails at the client's start with its
/// own status. An unknown name is reported and ignored. Otherwise the first
/// usable candidate, else no MIDI.
std::shared_ptr<MidiBackend> chooseMidiBackend(const std::vector<MidiBackendCandidate>& candidates,
                                               const std::optional<std::string>& forced);

/// The standard candidates and the environment's setting.
std::shared_ptr<MidiBackend> chooseMidiBackend();

}  // namespace platform
