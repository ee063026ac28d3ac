#pragma once
// The furniture that frames every written measure: the start line, the
// attributes of the first measure and the time changes of later ones, the
// tempo and rehearsal directions, and the left and right barlines with their
// repeats and volta endings. The part writer decides which measure opens or
// closes; everything here only turns that into lines.
#include "BrellinSynth/MusicXML/MusicXMLAtom.h"
#include "BrellinSynth/Score/Model/TempoChange.h"
#include "BrellinSynth/Score/Values/BarlineStyle.h"
#include "BrellinSynth/Score/Values/Clef.h"
#include "BrellinSynth/Score/Values/KeySignature.h"
#include "BrellinSynth/Score/Values/RepeatStructure.h"
#include "BrellinSynth/Score/Values/Transpose.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brellin {
class MeterMap;
}  // namespace brellin

namespace brellin::musicxml {

/// What every measure of one part is framed with. The references outlive the
/// part's writing; nothing here is copied per measure.
struct MeasureFurniture {
    /// Divisions per quarter note; positive.
    std::int64_t divisions;
    /// The part's own meter map when it has one, otherwise the score's.
    const MeterMap& meterMap;
    KeySignature key;
    /// Resolved: never the automatic clef.
    Clef clef;
    double bpm;
    std::optional<Transpose> transpose;
    const RepeatStructure& repeats;
    const std::vector<TempoChange>& tempoChanges;
    /// Empty for every part but the first.
    const std::map<int, std::string>& rehearsalMarks;
    const std::map<int, BarlineStyle>& measureBarlines;
    bool writesStaves = false;
    /// At least 1 when staves are written.
    std::int64_t staffCount = 1;
    const StaffClefs& staffClefs;
    bool rehearsalMarksAsWords = false;
};

/// Opens measure n: start line, attributes or time change, tempo, rehearsal
/// mark and left barline. `first` is the first measure the writer opens.
void musicXMLMeasureStart(std::int64_t measure, bool first, const MeasureFurniture& furniture, std::string& out);
/// Closes measure n: its right barline, then </measure>.
void musicXMLMeasureEnd(std::int64_t measure, const MeasureFurniture& furniture, std::string& out);

void musicXMLTranspose(const Transpose& transpose, std::string& out);
void musicXMLMetronome(double bpm, std::string& out);
/// Nothing for a tempo that is not finite: no reader accepts "inf" there.
void musicXMLTempoDirection(double bpm, std::string& out);
void musicXMLRehearsalMark(std::string_view text, bool asWords, std::string& out);
void musicXMLRehearsalDirection(std::string_view text, bool asWords, std::string& out);
void musicXMLLeftBarline(std::int64_t measure, const RepeatStructure& repeats, std::string& out);
void musicXMLRightBarline(std::int64_t measure, const RepeatStructure& repeats,
                          const std::map<int, BarlineStyle>& barlines, std::string& out);

}  // namespace brellin::musicxml
