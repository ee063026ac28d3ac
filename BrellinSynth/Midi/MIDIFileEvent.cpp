#include "BrellinSynth/Midi/MIDIFileEvent.h"

#include <ostream>

namespace brellin {

// Divides the 60,000,000 microseconds of a minute by the length of a quarter note: 500000 gives
// 120. A zero length returns none, which keeps the division from yielding infinity.
std::optional<double> MIDIFileEventKind::bpm() const noexcept {
    const Tempo* tempo = as<Tempo>();
    if (tempo == nullptr || tempo->microsecondsPerQuarter == 0) return std::nullopt;
    return 60'000'000.0 / tempo->microsecondsPerQuarter;
}

std::string MIDIFileEventKind::description() const {
    const auto quoted = [](const char* name, const std::string& text) { return std::string(name) + "(\"" + text + "\")"; };
    // Takes unsigned values only. The signed sharpsFlats is printed through int instead, since -3
    // would come out here as 4294967293.
    const auto n = [](unsigned v) { return std::to_string(v); };
    return std::visit(
        [&](const auto& c) -> std::string {
            using C = std::decay_t<decltype(c)>;
            // The branches must be if constexpr: the lambda is instantiated for each alternative,
            // and a member such as text does not exist in all of them. The last else stands for
            // EndOfTrack, so a new alternative without its own branch would print as "endOfTrack".
            if constexpr (std::is_same_v<C, MIDIMessage>) return c.description();
            else if constexpr (std::is_same_v<C, Tempo>) return "tempo(" + n(c.microsecondsPerQuarter) + ")";
            else if constexpr (std::is_same_v<C, TimeSignature>)
                return "timeSignature(" + n(c.numerator) + ", " + n(c.denominatorPow2) + ", " + n(c.midiClocksPerBeat) +
                       ", " + n(c.thirtySecondsPerQuarter) + ")";
            else if constexpr (std::is_same_v<C, KeySignature>)
                return "keySignature(" + std::to_string(int{c.sharpsFlats}) + ", " + n(c.mode) + ")";
            else if constexpr (std::is_same_v<C, TrackName>) return quoted("trackName", c.text);
            else if constexpr (std::is_same_v<C, InstrumentName>) return quoted("instrumentName", c.text);
            else if constexpr (std::is_same_v<C, Text>) return quoted("text", c.text);
            else if constexpr (std::is_same_v<C, Copyright>) return quoted("copyright", c.text);
            else if constexpr (std::is_same_v<C, Lyric>) return quoted("lyric", c.text);
            else if constexpr (std::is_same_v<C, Marker>) return quoted("marker", c.text);
            else if constexpr (std::is_same_v<C, CuePoint>) return quoted("cuePoint", c.text);
            else return "endOfTrack";
        },
        _value);
}

std::ostream& operator<<(std::ostream& out, const MIDIFileEventKind& kind) { return out << kind.description(); }

// Returns a copy, which stays valid after the event is gone; a meta event gives none.
std::optional<MIDIMessage> MIDIFileEvent::midiMessage() const {
    if (const MIDIMessage* message = kind.as<MIDIMessage>()) return *message;
    return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, const MIDIFileEvent& event) {
    return out << "{beat " << event.beat << ", track " << event.trackIndex << ", " << event.kind.description() << "}";
}

}  // namespace brellin
