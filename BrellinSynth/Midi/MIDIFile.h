#pragma once
// A Standard MIDI File (format 0 or 1, ticks-per-quarter timing) as a small
// model: tracks of events on beat positions. Reading is one bounds-checked
// forward pass; any fault in the bytes ends it with one MIDIFileError and no
// partial file. Writing the model back is midiFileData (MIDIFileWriting.h).
#include "BrellinSynth/Midi/MIDIFileEvent.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brellin {

struct MIDIFileTrack {
    int index = 0;
    /// The text of the track's first track-name meta.
    std::optional<std::string> name;
    /// In file order, so by non-decreasing beat.
    std::vector<MIDIFileEvent> events;

    /// The beat of the last event; 0 without events.
    double lastBeat() const noexcept { return events.empty() ? 0.0 : events.back().beat; }
    std::vector<MIDIFileEvent> channelEvents() const;

    friend bool operator==(const MIDIFileTrack&, const MIDIFileTrack&) = default;
};

struct MIDIFile {
    /// The largest file read accepts; no Standard MIDI File comes near it.
    static constexpr std::size_t maxFileBytes = std::size_t(64) << 20;

    int format = 1;
    /// 1 ... 32767.
    int ticksPerQuarter = 480;
    std::vector<MIDIFileTrack> tracks;

    /// Throws MIDIFileError.
    static MIDIFile parse(std::span<const std::uint8_t> data);
    /// Reads the regular file at `path` (at most maxFileBytes) and parses it.
    /// A read that fails is fileReadFailed with `path` as given.
    static MIDIFile read(const std::filesystem::path& path);

    /// Every track's events, by beat, then by track; one track's events at
    /// one beat keep their file order.
    std::vector<MIDIFileEvent> allEvents() const;
    /// The channel messages and the tempo events of allEvents(), in its order.
    std::vector<MIDIFileEvent> allChannelEvents() const;
    std::vector<MIDIFileEvent> tempoMap() const;
    /// The latest track's last beat; 0 without tracks.
    double totalBeats() const noexcept;

    friend bool operator==(const MIDIFile&, const MIDIFile&) = default;
};

}  // namespace brellin
