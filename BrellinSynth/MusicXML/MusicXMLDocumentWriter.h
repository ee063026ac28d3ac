#pragma once
// A whole score as one MusicXML 4.0 partwise document: the prologue, page
// defaults from the score's layout, the part list with positional ids, and
// every part measure by measure. Built by appending text; nothing is parsed.
#include <cstdint>
#include <string>
#include <vector>

namespace brellin {
class Score;
}  // namespace brellin

namespace brellin::musicxml {

struct MusicXMLExportOptions {
    /// Divisions per quarter note for every duration; at or below 0 stops the
    /// program before anything is written.
    std::int64_t divisions = 480;
    /// Parts of several voices write an equal dynamic at one onset of one
    /// staff in one measure once.
    bool skipRepeatedDynamics = false;
    /// Rehearsal marks as boxed bold words instead of rehearsal elements.
    bool rehearsalMarksAsWords = false;
};

std::string musicXMLString(const Score& score, const MusicXMLExportOptions& options = {});
/// Exactly the UTF-8 bytes of the string form, without a byte-order mark.
std::vector<std::uint8_t> musicXMLData(const Score& score, const MusicXMLExportOptions& options = {});

}  // namespace brellin::musicxml
