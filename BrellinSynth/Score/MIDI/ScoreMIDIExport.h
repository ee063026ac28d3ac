#pragma once
// A score as a format-1 Standard MIDI File: a conductor track with the tempo
// and the first time signature, then one track per part holding its name and
// its notes as note-on and note-off messages, every status byte written. Only
// notes travel: no controllers, key, later tempo or metre changes, or repeats.
#include "BrellinSynth/Score/Model/Score.h"

#include <cstdint>
#include <vector>

namespace brellin {

/// One note message of a part's track before it is written.
struct ScoreTickEntry {
    enum class Kind : std::uint8_t { noteOn, noteOff };

    /// Absolute ticks from the start of the track.
    std::uint32_t tick;
    Kind kind;
    /// 0...15.
    std::uint8_t channel;
    /// 0...127.
    std::uint8_t note;
    /// 1...127 for a note-on, 0 for a note-off.
    std::uint8_t velocity;

    friend bool operator==(const ScoreTickEntry&, const ScoreTickEntry&) = default;
};

/// The largest division a file can hold as ticks per quarter: a division word
/// with its top bit set is SMPTE time.
inline constexpr int maxScoreTicksPerQuarter = 32767;

/// The whole file. ticksPerQuarter must lie in 1...maxScoreTicksPerQuarter,
/// the score must have at most 65,534 parts and every name at most 0x0FFFFFFF
/// bytes; anything else a finished score can hold is written: a tempo outside
/// the 24-bit field is clamped to it, and a denominator that is no power of
/// two is written as the power of two below it.
std::vector<std::uint8_t> scoreMIDIFileData(const Score& score, int ticksPerQuarter = Score::defaultTicksPerQuarter);

/// A part's track data, without the "MTrk" tag and length: its name, its
/// notes (ticks rounded half away from zero and clamped to 0...0x0FFFFFFF, a
/// note-off at least one tick after its note-on, every note-off before every
/// note-on at one tick), then the end of track. Pitches without a MIDI note
/// are left out.
std::vector<std::uint8_t> scoreMIDITrackData(const ScorePart& part, int ticksPerQuarter);

/// The entries of a part's track, sorted as they are written.
std::vector<ScoreTickEntry> scoreTickEntries(const ScorePart& part, int ticksPerQuarter);

}  // namespace brellin
