#pragma once
// The whole piece: tempo, metre, key, repeats, tempo changes, parts,
// rehearsal marks, barlines and page layout. A finished score is in one
// normal form: offsets have become leading rests, fill placeholders have
// become rests, and every channel is 0...15.
#include "BrellinSynth/Score/Model/BuilderList.h"
#include "BrellinSynth/Score/Model/ScoreElement.h"
#include "BrellinSynth/Score/Model/ScoreEvent.h"
#include "BrellinSynth/Score/Model/ScorePart.h"
#include "BrellinSynth/Score/Model/ScoreSection.h"
#include "BrellinSynth/Score/Model/TempoChange.h"
#include "BrellinSynth/Score/Values/BarlineStyle.h"
#include "BrellinSynth/Score/Values/KeySignature.h"
#include "BrellinSynth/Score/Values/MeterMap.h"
#include "BrellinSynth/Score/Values/PageLayout.h"
#include "BrellinSynth/Score/Values/RepeatStructure.h"
#include "BrellinSynth/Score/Values/TimeSignature.h"

#include <concepts>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brellin {

/// Parts, as a list or a callable returning one.
using ScorePartList = ListOrBlock<ScorePart>;

/// The fields of a score built from parts; a given meter map wins over the
/// time signature.
struct ScoreParameters {
    double bpm = 120.0;
    TimeSignature timeSignature = TimeSignature::fourFour();
    std::optional<MeterMap> meterMap = std::nullopt;
    KeySignature keySignature = KeySignature::cMajor;
    RepeatStructure repeats = RepeatStructure::none();
    std::vector<TempoChange> tempoChanges = {};
    ScorePartList parts = {};
    std::map<int, std::string> rehearsalMarks = {};
    std::map<int, BarlineStyle> measureBarlines = {};
    std::optional<PageLayout> pageLayout = std::nullopt;
};

/// Sections, as a list or a callable returning one.
using ScoreSectionList = ListOrBlock<ScoreSection>;

/// A score built from sections joined into one run of measures. The time
/// signature serves every section without a meter map; the key serves when
/// the first section has none.
struct SectionScoreParameters {
    ScoreSectionList sections = {};
    double bpm = 120.0;
    TimeSignature timeSignature = TimeSignature::fourFour();
    KeySignature keySignature = KeySignature::cMajor;
    std::optional<PageLayout> pageLayout = std::nullopt;
};

class Score {
public:
    static constexpr int defaultTicksPerQuarter = 480;
    static constexpr int maxMIDIChannel = ScorePart::maxChannel;

    /// bpm > 0 (NaN stops the program); every part is normalised against
    /// its own meter map, else the score's.
    static Score fromParts(ScoreParameters parameters);
    /// Sections joined one after the other: each takes the bars its longest
    /// part needs (at least one), shorter parts are padded with rests, parts
    /// missing from a section rest through it, and each section's name
    /// becomes a rehearsal mark at its first bar. Only the first section's
    /// pickup and key count. No sections, or bpm not above 0, stop the program.
    static Score fromSections(SectionScoreParameters parameters);

    double bpm;
    TimeSignature timeSignature;
    MeterMap meterMap;
    KeySignature keySignature;
    RepeatStructure repeats;
    std::vector<TempoChange> tempoChanges;
    std::vector<ScorePart> parts;
    std::map<int, std::string> rehearsalMarks;
    std::map<int, BarlineStyle> measureBarlines;
    std::optional<PageLayout> pageLayout;

    /// Each part with its events, in part order.
    std::vector<std::pair<ScorePart, std::vector<ScoreEvent>>> lowerPartsToEvents() const;
    /// All parts' events, sorted stably by beat, then by channel. No tempo,
    /// tempo change or repeat is applied: beats are quarter notes from the
    /// start, and a repeated passage appears once.
    std::vector<ScoreEvent> lowerToEvents() const;
    /// The latest beat + gated duration of any event; 0 when there are none.
    double durationInBeats() const;

    /// Fill placeholders (at the top level and in voices, which run from the
    /// part's start) become rests up to the next barline; position is the
    /// running position and moves past the list.
    static std::vector<ScoreElement> resolveFillMeasures(const std::vector<ScoreElement>& elements,
                                                         const MeterMap& meterMap, Fraction& position);
    /// Whole-bar rests of bars 1...count; none when count <= 0.
    static std::vector<ScoreElement> measureRests(std::int64_t count, const MeterMap& meterMap);
    /// Rests of notatable lengths covering the whole length; none when it is
    /// not above 0.
    static std::vector<ScoreElement> restsForLength(Fraction length);
    /// The part with its offset turned into leading rests, its fills
    /// resolved and its offset cleared.
    static ScorePart normalised(ScorePart part, const MeterMap& scoreMeterMap);

private:
    Score(double bpm, MeterMap meterMap, KeySignature keySignature, RepeatStructure repeats,
          std::vector<TempoChange> tempoChanges, std::vector<ScorePart> parts, std::map<int, std::string> rehearsalMarks,
          std::map<int, BarlineStyle> measureBarlines, std::optional<PageLayout> pageLayout);
};

}  // namespace brellin
