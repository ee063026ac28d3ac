#pragma once
// A parsed Standard MIDI File as a score: the first tempo and the first time
// signature become the score's, and every track one part whose notes (note-ons
// paired with their note-offs) follow each other with rests in the gaps. Only
// notes are kept. Hostile files give a bounded score: nothing at or past
// 2^31 quarter notes is taken.
#include "BrellinSynth/Midi/MIDIFile.h"
#include "BrellinSynth/Score/Model/Score.h"

#include <string>

namespace brellin {

/// The latest beat an imported note reaches: onsets at or past it are
/// dropped, durations cut to end by it, and a part stops taking notes once
/// its written length would pass it.
inline constexpr double scoreImportHorizonBeats = 2147483648.0;

/// Never fails. An unnamed track is called `defaultPartName`, a space and its
/// index in the file; with `skipEmptyTracks` a track without notes gives no
/// part, else an empty one on its first channel message's channel.
Score scoreFromMIDIFile(const MIDIFile& file, std::string defaultPartName, bool skipEmptyTracks);

}  // namespace brellin
