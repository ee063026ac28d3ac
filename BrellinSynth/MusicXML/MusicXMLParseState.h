#pragma once
// The reader's state over one document: every element start and end updates
// it, and at the end makeScore turns it into a Score. One forward pass, no
// tree: besides the bytes, it holds the recorded entries of each part and the
// score-wide facts (tempo, metre and tempo changes by measure, key, repeats,
// endings, pickup), which come from the first part only.
//
// Part positions are exact fractions of quarter notes, each duration, backup
// and forward added in the divisions in force when it was read; every step is
// checked, and a position beyond the horizon ends the read. The note-level
// half (notes, chords, ties, slurs) and the score assembly live in
// MusicXMLAssembly.cpp.
#include "BrellinSynth/MusicXML/MusicXMLError.h"
#include "BrellinSynth/MusicXML/XmlEventReader.h"
#include "BrellinSynth/Score/Model/Score.h"
#include "BrellinSynth/Score/Model/ScoreElement.h"
#include "BrellinSynth/Score/Values/Articulation.h"
#include "BrellinSynth/Score/Values/Clef.h"
#include "BrellinSynth/Score/Values/Dynamic.h"
#include "BrellinSynth/Score/Values/Ending.h"
#include "BrellinSynth/Score/Values/Fraction.h"
#include "BrellinSynth/Score/Values/KeySignature.h"
#include "BrellinSynth/Score/Values/NoteDuration.h"
#include "BrellinSynth/Score/Values/PedalKind.h"
#include "BrellinSynth/Score/Values/Pitch.h"
#include "BrellinSynth/Score/Values/Transpose.h"
#include "BrellinSynth/Score/Values/WedgeKind.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brellin {

/// One positioned element of a part.
struct MusicXMLPartEntry {
    /// Quarter notes from the part's start.
    Fraction beat;
    /// The MusicXML voice, 1-based.
    int voice = 1;
    /// A note, chord, rest, grace, clef change or pedal.
    ScoreElement element;
    std::optional<WedgeKind> wedgeStart;
    bool wedgeStop = false;
};

/// The state of one part, made at its start.
struct MusicXMLPartBuilder {
    std::string id;
    std::string name;
    Clef clef = Clef::treble;
    bool clefWasSet = false;
    std::optional<KeySignature> keySignature;
    std::optional<Transpose> transpose;
    /// Quarter notes from the part's start, never below 0.
    Fraction position;
    std::vector<MusicXMLPartEntry> entries;
    /// Per 0-based element voice: the last note or chord entry, which a tie
    /// stop of that voice lengthens or nothing does.
    std::map<int, std::size_t> lastSoundingEntryByVoice;
    /// Per MusicXML voice: the last entry of any kind.
    std::map<int, std::size_t> lastEntryByVoice;
};

/// The note being read; reset at every note start.
struct MusicXMLNoteContext {
    bool isRest = false;
    bool isChord = false;
    bool isGrace = false;
    bool graceSlashed = false;
    std::optional<std::string> pitchStep;
    double pitchAlter = 0.0;
    std::int64_t pitchOctave = 4;
    std::int64_t durationDivisions = 0;
    int voice = 1;
    std::int64_t staff = 1;
    Articulation articulation = Articulation::normal;
    bool tieStop = false;
    bool hasSlurStart = false;
    bool hasSlurStop = false;
};

class MusicXMLParseState final : public XmlEventSink {
public:
    MusicXMLParseState();

    bool start(std::string_view name, std::span<const XmlAttribute> attributes) override;
    bool characters(std::string_view text) override;
    bool end(std::string_view name) override;

    /// The score of everything read; throws the recorded error if there is
    /// one, or when the score's arithmetic would not fit. Reads the state
    /// without changing it.
    Score makeScore() const;

    // Score-wide facts.
    double bpm = 120.0;
    std::int64_t timeSignatureNumerator = 4;
    std::int64_t timeSignatureDenominator = 4;
    KeySignature keySignature = KeySignature::cMajor;
    bool sawTempo = false;
    bool sawTimeSignature = false;
    bool sawKeySignature = false;
    std::optional<MusicXMLError> rootError;

    // Document structure.
    std::vector<std::string> elementStack;
    std::string currentText;
    bool inPartList = false;
    std::vector<std::pair<std::string, std::string>> partListEntries;
    std::optional<std::string> currentScorePartID;
    std::optional<std::string> currentScorePartName;
    std::vector<MusicXMLPartBuilder> parts;
    std::optional<std::size_t> currentPartIndex;
    std::int64_t currentDivisions = 480;

    // The pending chord.
    std::vector<Pitch> pendingChordPitches;
    NoteDuration pendingChordDuration = NoteDuration::zero;
    int pendingChordVoice = 0;
    Articulation pendingChordArticulation = Articulation::normal;
    Dynamic pendingChordDynamic = Dynamic::mf;
    Fraction pendingChordBeat;
    std::optional<std::pair<std::size_t, std::size_t>> lastMergedChordLocation;

    /// The values of the last note that was not a chord member, so that a
    /// member which finds no pending chord (its first note was merged by a
    /// tie stop) starts one at that note's place instead of an older one's.
    struct ChordHead {
        Fraction beat;
        NoteDuration duration = NoteDuration::zero;
        int voice = 0;
        Articulation articulation = Articulation::normal;
        Dynamic dynamic = Dynamic::mf;
        /// False for a rest or an unpitched note: its members have nothing
        /// to sound with.
        bool sounding = false;
    };
    std::optional<ChordHead> chordHead;

    MusicXMLNoteContext noteContext;
    bool inPitch = false;
    bool inArticulations = false;
    bool inNotations = false;

    // Attributes.
    bool inTime = false;
    bool inKey = false;
    std::int64_t keyFifths = 0;
    std::string keyMode = "major";
    bool inClef = false;
    std::string clefSign;
    std::optional<std::int64_t> clefLine;
    std::optional<std::int64_t> clefOctaveChange;
    bool inTranspose = false;
    int transposeDiatonic = 0;
    int transposeChromatic = 0;
    int transposeOctaveChange = 0;
    std::int64_t pendingTimeBeatCount = 0;
    std::int64_t pendingTimeBeatType = 0;

    // Directions.
    std::optional<PedalKind> pendingPedalKind;
    std::map<int, bool> slurActiveByVoice;
    bool inBackup = false;
    bool inForward = false;
    std::int64_t backupForwardDivisions = 0;
    bool inDirection = false;
    bool inDirectionType = false;
    bool inDynamics = false;
    std::optional<Dynamic> pendingDynamic;
    Dynamic currentDynamic = Dynamic::mf;
    std::map<int, WedgeKind> wedgeActiveByVoice;
    /// The open hairpins' voices by their last entry (-1: none yet), so a
    /// stop finds the latest entry of an open voice without a walk.
    std::set<std::pair<std::int64_t, int>> openWedgesByLastEntry;
    std::optional<WedgeKind> pendingWedgeStart;
    bool pendingWedgeStop = false;
    std::optional<WedgeKind> pendingWedgeStartForNextNote;
    std::optional<double> pendingDirectionTempo;

    // Measures, the pickup, barlines.
    bool firstMeasureIsImplicit = false;
    bool firstMeasureEnded = false;
    /// The first part's position at the end of its implicit first measure.
    Fraction pickupPositionAtEnd;
    bool isFirstPart = true;
    std::int64_t currentMeasureNumber = 0;
    bool inBarline = false;
    std::string barlineLocation;
    bool barlineHasRepeatForward = false;
    bool barlineHasRepeatBackward = false;
    std::int64_t barlineEndingNumber = 0;
    std::string barlineEndingType;
    std::set<std::int64_t> parsedForwardRepeatMeasures;
    std::set<std::int64_t> parsedBackwardRepeatMeasures;
    std::map<std::int64_t, std::int64_t> pendingEndingStarts;
    std::vector<Ending> parsedEndings;
    std::map<std::int64_t, double> parsedTempoChangesByMeasure;
    /// Numerator and denominator; the groupings are made at the end.
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> parsedMeterByMeasure;

private:
    MusicXMLPartBuilder* openPart();
    /// Records the error (the first one wins) and answers false, which stops
    /// the read.
    bool fail(MusicXMLError error);
    bool failHorizon();
    bool failPrecision();
    /// Moves the open part's position by `divisions` in the divisions in
    /// force; false (after recording why) when it leaves the horizon.
    bool advance(std::int64_t divisions);
    bool retreat(std::int64_t divisions);
    Fraction quarters(std::int64_t divisions) const { return Fraction(divisions, currentDivisions); }
    /// Appends to the open part.
    void recordEntry(MusicXMLPartEntry entry);
    void openPartFor(std::span<const XmlAttribute> attributes);
    void resetPerPartState();
    void handleStart(std::string_view name, std::span<const XmlAttribute> attributes);
    bool handleEnd(std::string_view name, std::string_view text);
    void endKey();
    void endTime();
    void endClef();
    void endBarline();
    void endDirection();
    void setTempo(double bpm);

    // MusicXMLAssembly.cpp: the note-level half.
    bool finishNote();
    std::optional<Pitch> notePitch() const;
    /// Records the pending chord, if any, into the open part.
    void flushPendingChord();
    std::optional<std::size_t> extendTiedNote(const Pitch& pitch, Fraction duration, int voice);
    bool lastMergedChordContains(const Pitch& pitch) const;
};

}  // namespace brellin
