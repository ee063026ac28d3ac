#pragma once
// Which MIDI service the engine's MIDI client talks to: the ALSA sequencer
// when a sequencer client opens (it sees hardware controllers directly),
// else JACK MIDI when a server answers (never starting one), else no MIDI,
// which knows why. The environment variable FUZZMOOR_MIDI_BACKEND (one of
// `midiBackendNames()`) forces one without probing, as FUZZMOOR_AUDIO_BACKEND
// does for audio.
#include "Platform/Midi/MidiBackend.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class JackClientHost;

struct MidiBackendCandidate {
    /// What FUZZMOOR_MIDI_BACKEND calls it.
    std::string name;
    /// Why the service is not there to talk to ("no JACK server"); empty
    /// when it is. Only asked when choosing in order.
    std::function<std::string()> unavailableReason;
    std::function<std::shared_ptr<MidiBackend>()> make;
};

/// The ALSA sequencer, then JACK MIDI: on the JACK client `jackHost` when one
/// is given (the program's audio client), so that a program on JACK is one
/// client there; else on clients of its own.
std::vector<MidiBackendCandidate> standardMidiBackendCandidates(std::shared_ptr<JackClientHost> jackHost = nullptr);

/// The names FUZZMOOR_MIDI_BACKEND takes: the standard candidates' and "none".
std::vector<std::string> midiBackendNames();

/// The value of FUZZMOOR_MIDI_BACKEND, when set and not empty.
std::optional<std::string> forcedMidiBackendName();

/// `forced` names the candidate to make without probing ("none": no MIDI),
/// so a forced backend that cannot work fails at the client's start with its
/// own status. An unknown name is reported with the valid names and
/// ignored. Otherwise the first usable candidate, else no MIDI, whose client
/// failure names why each candidate was passed over.
std::shared_ptr<MidiBackend> chooseMidiBackend(const std::vector<MidiBackendCandidate>& candidates,
                                               const std::optional<std::string>& forced);

/// The standard candidates (on `jackHost`) and the environment's setting.
std::shared_ptr<MidiBackend> chooseMidiBackend(std::shared_ptr<JackClientHost> jackHost = nullptr);

}  // namespace platform
