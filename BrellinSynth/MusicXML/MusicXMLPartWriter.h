#pragma once
// One part's measures: the part's atoms laid out bar by bar, with notes and
// rests that cross a barline split into tied pieces, short measures filled
// with rests, several voices written side by side with a backup between them,
// and filler measures up to the last repeat, ending or barline style.
#include "BrellinSynth/MusicXML/MusicXMLAtom.h"
#include "BrellinSynth/Score/Model/TempoChange.h"
#include "BrellinSynth/Score/Values/BarlineStyle.h"
#include "BrellinSynth/Score/Values/Clef.h"
#include "BrellinSynth/Score/Values/KeySignature.h"
#include "BrellinSynth/Score/Values/RepeatStructure.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brellin {
class MeterMap;
class ScorePart;
}  // namespace brellin

namespace brellin::musicxml {

struct MusicXMLPartInputs {
    const ScorePart& part;
    /// Divisions per quarter note; positive.
    std::int64_t divisions;
    /// The part's own meter map when it has one, otherwise the score's.
    const MeterMap& meterMap;
    /// The part's own key when it has one, otherwise the score's.
    KeySignature key;
    double bpm;
    const RepeatStructure& repeats;
    const std::vector<TempoChange>& tempoChanges;
    /// Empty for every part but the first.
    const std::map<int, std::string>& rehearsalMarks;
    const std::map<int, BarlineStyle>& measureBarlines;
    bool skipRepeatedDynamics = false;
    bool rehearsalMarksAsWords = false;
    /// The part's atoms when the caller counted them already.
    std::optional<std::size_t> atomCount;
};

/// Appends every measure of the part (lines at indent 4 and deeper).
void writeMusicXMLPart(const MusicXMLPartInputs& inputs, std::string& out);

/// The part's clef, an automatic one decided by the upper median of its notes.
Clef resolvedClef(const ScorePart& part);
/// How many measures after the pickup one voice's atoms fill; at least 1
/// without a pickup.
std::int64_t measuresNeeded(std::span<const Atom> atoms, const MeterMap& meterMap);
/// The largest measure the repeat structure names; 0 when it names none.
std::int64_t lastRepeatOrEndingMeasure(const RepeatStructure& repeats);

}  // namespace brellin::musicxml
