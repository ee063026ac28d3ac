// Notes into entries and entries into a score: chords, ties, slurs, grace
// notes, voices laid out by beat, hairpins, the pickup, the metre, keys per
// part, and the empty document.
#include "BrellinSynth/MusicXML/MusicXMLParseState.h"
#include "BrellinSynth/MusicXML/MusicXMLReader.h"
#include "BrellinSynth/MusicXML/XmlEventReader.h"
#include "tests/BrellinSynth/MusicXML/MusicXMLTestDocuments.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using mxldoc::measure;
using mxldoc::note;
using mxldoc::onePart;

// (beat, MIDI note, duration, articulation as a letter) in lowering order.
using Heard = std::tuple<double, int, double, char>;

// Lowers the score and keeps just the fields compared here. A pitch without a MIDI number becomes
// -1, so it fails the comparison instead of dropping out of the list. The doubles are compared
// exactly, which holds because the fixtures use whole beats.
std::vector<Heard> heard(const Score& score) {
    std::vector<Heard> result;
    for (const ScoreEvent& event : score.lowerToEvents())
        result.emplace_back(event.beat, event.pitch.midiNote().value_or(-1), event.duration, mxldoc::articulationLetter(event.articulation));
    return result;
}

// The kinds of a list, nested ones in brackets: "voice[rest note]".
std::string shape(const std::vector<ScoreElement>& elements) {
    // Siblings are joined by one space and voices and wedges are followed recursively. A chord
    // shows up as a bare word, so its pitches and length have to be checked through heard instead.
    std::string text;
    for (const ScoreElement& element : elements) {
        if (!text.empty()) text += " ";
        text += element.kindName();
        // The number stands between the kind and the bracket, so a voice 2 holding a rest and a
        // note reads "voice2[rest note]".
        if (const auto* voice = element.voice()) text += std::to_string(voice->number) + "[" + shape(voice->children) + "]";
        if (const auto* wedge = element.wedge()) text += "[" + shape(wedge->children) + "]";
    }
    return text;
}

// Puts the content into one measure behind a divisions value of 1, so a duration of 1 in a fixture
// is one quarter note and beats can be read straight off the numbers.
Score readDivisionsOne(std::string_view content) {
    return readMusicXML(onePart(measure("<attributes><divisions>1</divisions></attributes>" + std::string(content))));
}

const std::string chord = "<chord/>";
// The tie fixtures write just the stop on the later note, with no start on the earlier one, so
// what they check is that the stop alone brings about the merge.
const std::string tieStop = "<tie type=\"stop\"/>";
const std::string voice2 = "<voice>2</voice>";
std::string slur(std::string_view type) { return "<notations><slur type=\"" + std::string(type) + "\"/></notations>"; }
// Takes its own duration so that a case can give a member another length than the chord's first
// note and see which one counts.
std::string withChord(std::string_view step, int octave, int duration, std::string_view more = "") {
    return "<note><chord/><pitch><step>" + std::string(step) + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><duration>" + std::to_string(duration) + "</duration>" + std::string(more) + "</note>";
}

// A fixture of a few notes at divisions 1: what sounds, and the shape of the
// part's elements.
struct Case {
    const char* label;
    std::string content;
    // What heard must return, in the same order. Simultaneous notes are therefore order-sensitive
    // too.
    std::vector<Heard> events;
    std::string shape;
};

// Both checks are EXPECTs, since a gtest ASSERT cannot be used in a function that returns a value;
// a failing case also leaves the later ones running. The score is returned so that a caller can
// look at more of it.
Score expectCase(const Case& c) {
    const Score score = readDivisionsOne(c.content);
    EXPECT_EQ(heard(score), c.events) << c.label;
    EXPECT_EQ(shape(score.parts[0].elements), c.shape) << c.label;
    return score;
}

// Each case is checked twice: the events show pitch, beat and length, and the shape shows which
// elements they came from. A grace note, for instance, appears in the shape but adds no event.
TEST(MusicXMLAssemblyTest, ChordsTiesSlursAndGraceNotes) {
    const std::string staccato = "<notations><articulations><staccato/></articulations></notations>";
    // Some numbers worked through. In the first chord C lasts 2, so the 1 of E and the 3 of G are
    // ignored and D starts at beat 2. A chord member after a rest takes no time either, so D
    // follows at beat 2. In the slur case D is legato despite its staccato, while E, which carries
    // the stop, is back to normal. An alter of 0.25 gives a rest, -1.5 on a lower-case c sounds as
    // 59, and nan leaves plain 60. With one voice the backup is ignored, so E sounds at 2, not 0.
    const Case cases[] = {
        {"a chord takes its first note's duration and moves once",
         note("C", 4, 2) + withChord("E", 4, 1) + withChord("G", 4, 3) + note("D", 4, 1),
         {{0, 60, 2, '-'}, {0, 64, 2, '-'}, {0, 67, 2, '-'}, {2, 62, 1, '-'}}, "chord note"},
        {"a rest or an unpitched member vanishes from the chord",
         note("C", 4, 1) + "<note><chord/><rest/><duration>1</duration></note>" +
             "<note><chord/><unpitched><display-step>E</display-step></unpitched><duration>1</duration></note>" +
             note("D", 4, 1),
         {{0, 60, 1, '-'}, {1, 62, 1, '-'}}, "note note"},
        {"a chord member after a rest has nothing to sound with",
         note("C", 4, 1) + "<note><rest/><duration>1</duration></note>" + withChord("E", 4, 1) + note("D", 4, 1),
         {{0, 60, 1, '-'}, {2, 62, 1, '-'}}, "note rest note"},
        {"a tie merges two notes", note("C", 4, 1) + note("C", 4, 1, tieStop) + note("D", 4, 1),
         {{0, 60, 2, '-'}, {2, 62, 1, '-'}}, "note note"},
        {"a tie stop on another pitch starts a new note", note("C", 4, 1) + note("D", 4, 1, tieStop),
         {{0, 60, 1, '-'}, {1, 62, 1, '-'}}, "note note"},
        {"a tie stop in another voice starts a new note",
         note("C", 4, 1) + "<backup><duration>1</duration></backup>" + note("C", 4, 1, tieStop + voice2),
         {{0, 60, 1, '-'}, {0, 60, 1, '-'}}, "voice1[note] voice2[note]"},
        {"a chord tied to the same chord doubles once",
         note("C", 4, 1) + withChord("E", 4, 1) + note("C", 4, 1, tieStop) + withChord("E", 4, 1, tieStop),
         {{0, 60, 2, '-'}, {0, 64, 2, '-'}}, "chord"},
        {"a slur makes legato up to its last note, over a staccato",
         note("C", 4, 1, slur("start")) + note("D", 4, 1, staccato) + note("E", 4, 1, slur("stop")) + note("F", 4, 1, staccato),
         {{0, 60, 1, 'L'}, {1, 62, 1, 'L'}, {2, 64, 1, '-'}, {3, 65, 1, 'S'}}, "note note note note"},
        {"a grace note comes before its note and takes no time",
         "<note><grace/><pitch><step>B</step><octave>3</octave></pitch></note>" + note("C", 4, 1) + withChord("E", 4, 1),
         {{0, 60, 1, '-'}, {0, 64, 1, '-'}}, "grace chord"},
        {"a grace note without a pitch is dropped", "<note><grace/><rest/></note>" + note("C", 4, 1),
         {{0, 60, 1, '-'}}, "note"},
        {"an unusable step or alter makes a rest",
         note("H", 4, 1) + "<note><pitch><step>C</step><alter>0.25</alter><octave>4</octave></pitch><duration>1</duration></note>" +
             "<note><pitch><step>c</step><alter>-1.5</alter><octave>4</octave></pitch><duration>1</duration></note>" +
             "<note><pitch><step>C</step><alter>nan</alter><octave>4</octave></pitch><duration>1</duration></note>",
         {{2, 59, 1, '-'}, {3, 60, 1, '-'}}, "rest rest note note"},
        {"a single voice keeps its recorded order, whatever backup meant",
         note("C", 4, 2) + "<backup><duration>2</duration></backup>" + note("E", 4, 2),
         {{0, 60, 2, '-'}, {2, 64, 2, '-'}}, "note note"},
    };
    for (const Case& c : cases) expectCase(c);
}

TEST(MusicXMLAssemblyTest, VoicesAreLaidOutByBeatWithRestsInTheirGaps) {
    // The voice element inside the direction is what sends the pedal to voice 2; the text position
    // alone would not tell, as it follows a backup.
    const std::string pedal = "<direction><direction-type><pedal type=\"start\"/></direction-type>" + voice2 + "</direction>";
    // In the first case four quarters bring the position to beat 4 and the backup of 2 takes it to
    // beat 2, so voice 2 needs a rest before G. At beat 2 the E of voice 1 is listed before the G
    // of voice 2. In the second case the last backup returns to beat 0, where G already stands;
    // the pedal has no length and must come before G although it is read after it.
    const Case cases[] = {
        {"four quarters, then a half note two quarters back",
         note("C", 4, 1) + note("D", 4, 1) + note("E", 4, 1) + note("F", 4, 1) + "<backup><duration>2</duration></backup>" +
             note("G", 3, 2, voice2),
         {{0, 60, 1, '-'}, {1, 62, 1, '-'}, {2, 64, 1, '-'}, {2, 55, 2, '-'}, {3, 65, 1, '-'}},
         "voice1[note note note note] voice2[rest note]"},
        {"an entry without duration goes before the note at its beat, whatever the order",
         note("C", 4, 2) + "<backup><duration>2</duration></backup>" + note("G", 3, 2, voice2) +
             "<backup><duration>2</duration></backup>" + pedal,
         {{0, 60, 2, '-'}, {0, 55, 2, '-'}}, "voice1[note] voice2[pedal note]"},
    };
    // With two voices the elements are wrapped in numbered voices, and a 0 here would mean that
    // the number got lost on the way to the events.
    for (const Case& c : cases)
        for (const ScoreEvent& event : expectCase(c).lowerToEvents()) EXPECT_NE(event.voice, 0) << c.label;
}

TEST(MusicXMLAssemblyTest, HairpinsWrapFromTheirStartToTheirStop) {
    // These directions name no voice; the last case below writes its wedge out by hand because it
    // needs one.
    auto wedge = [](std::string_view type) {
        return "<direction><direction-type><wedge type=\"" + std::string(type) + "\"/></direction-type></direction>";
    };
    // Hides the outer Case on purpose of scope: hairpins are compared by shape alone, with no list
    // of events.
    struct Case {
        const char* label;
        std::string content;
        std::string shape;
    };
    // In the first case the crescendo is read after C but takes C in, and the stop is read after F
    // but ends the wedge at E, so F stays outside. In the second the start takes in D and, with no
    // stop, runs on to E. In the last, the backup of 1 puts G at beat 1; voice 2 then begins with
    // a rest, and its notes stay while the wedge goes.
    const Case cases[] = {
        // The start goes to the still pending first note; the stop marks
        // the last note recorded when it ends.
        {"with a stop", note("C", 4, 1) + wedge("crescendo") + note("D", 4, 1) + note("E", 4, 1) + note("F", 4, 1) + wedge("stop"),
         "wedge[note note note] note"},
        {"without a stop, to the end of the voice", note("C", 4, 1) + note("D", 4, 1) + wedge("diminuendo") + note("E", 4, 1),
         "note wedge[note note]"},
        {"a stop with nothing open does nothing", note("C", 4, 1) + wedge("stop") + note("D", 4, 1), "note note"},
        {"a voice that needed a leading rest loses its hairpins",
         note("C", 4, 2) + "<backup><duration>1</duration></backup>" + note("G", 3, 1, voice2) +
             "<direction><direction-type><wedge type=\"crescendo\"/></direction-type>" + voice2 + "</direction>" +
             note("A", 3, 1, voice2),
         "voice1[note] voice2[rest note note]"},
    };
    for (const Case& c : cases) EXPECT_EQ(shape(readDivisionsOne(c.content).parts[0].elements), c.shape) << c.label;
}

TEST(MusicXMLAssemblyTest, PickupMetreKeysAndTheEmptyScore) {
    // Builds an implicit first measure whose note is followed by a backup of one division, then a
    // full quarter in the next measure. The pickup is the position where the first measure ends,
    // not the furthest point reached: (duration - 1) / divisions.
    auto pickup = [](int divisions, int duration) {
        return readMusicXML(onePart("<measure implicit=\"yes\"><attributes><divisions>" + std::to_string(divisions) +
                                    "</divisions></attributes>" + note("C", 4, duration) +
                                    "<backup><duration>1</duration></backup></measure>" + measure(note("D", 4, divisions))));
    };
    // 481 - 1 = 480 divisions of 480 make one beat. The next two give 1/2, and 0/3, where the
    // backup leaves no pickup at all.
    EXPECT_EQ(pickup(480, 481).meterMap.anacrusis(), Fraction(1));
    EXPECT_EQ(pickup(2, 2).meterMap.anacrusis(), Fraction(1, 2));
    EXPECT_EQ(pickup(3, 1).meterMap.anacrusis(), Fraction::zero);
    // Only an implicit first measure is a pickup.
    EXPECT_EQ(readMusicXML(onePart(measure(note("C", 4, 480)))).meterMap.anacrusis(), Fraction::zero);

    // A measure that holds nothing but a time signature, so the segments below depend on measure
    // numbers and not on notes.
    auto time = [](std::string_view beats, std::string_view type) {
        return measure("<attributes><time><beats>" + std::string(beats) + "</beats><beat-type>" + std::string(type) +
                       "</beat-type></time></attributes>");
    };
    // Nine measures: 6/8 in the first, 3/4 in the fifth and again in the ninth. The empty measures
    // still count, and the repeated 3/4 must not open a third segment.
    const std::string metres = time("6", "8") + measure("") + measure("") + measure("") + time("3", "4") + measure("") +
                               measure("") + measure("") + time("3", "4");
    // The beat groups come with the metre: 6/8 as two groups of three and 3/4 as three single
    // beats.
    EXPECT_EQ(readMusicXML(onePart(metres)).meterMap.segments(),
              (std::vector<MeterMap::Segment>{MeterMap::Segment(1, TimeSignature(6, 8, {3, 3})),
                                              MeterMap::Segment(5, TimeSignature(3, 4, {1, 1, 1}))}));

    auto keyed = [](std::string_view id, int fifths) {
        return "<part id=\"" + std::string(id) + "\"><measure><attributes><key><fifths>" + std::to_string(fifths) +
               "</fifths></key></attributes></measure></part>";
    };
    // The key of A becomes the key of the score. A and B agree with it and so hold none of their
    // own, C differs and keeps F major, and D has no key to keep. D has no measures and the part
    // list is empty, yet four parts are expected.
    const Score keys = readMusicXML("<score-partwise><part-list/>" + keyed("A", 1) + keyed("B", 1) + keyed("C", -1) +
                                    "<part id=\"D\"/></score-partwise>");
    EXPECT_EQ(keys.keySignature, KeySignature::gMajor);
    // An ASSERT, because the lines below index the parts.
    ASSERT_EQ(keys.parts.size(), 4u);
    EXPECT_FALSE(keys.parts[0].keySignature);
    EXPECT_FALSE(keys.parts[1].keySignature);
    EXPECT_EQ(keys.parts[2].keySignature, KeySignature::fMajor);
    EXPECT_FALSE(keys.parts[3].keySignature);

    // A root element without parts must still give a complete score, with the defaults checked
    // below: 120 bpm, 4/4, C major and a length of zero.
    const Score empty = readMusicXML(mxldoc::prologue + "<score-partwise version=\"4.0\"/>");
    EXPECT_TRUE(empty.parts.empty());
    EXPECT_EQ(empty.bpm, 120.0);
    EXPECT_EQ(empty.meterMap, MeterMap(TimeSignature(4, 4)));
    EXPECT_EQ(empty.keySignature, KeySignature::cMajor);
    EXPECT_TRUE(empty.repeats.isEmpty());
    EXPECT_TRUE(empty.tempoChanges.empty());
    EXPECT_EQ(empty.durationInBeats(), 0.0);
}

// The parse state, read from real XML.
MusicXMLParseState parsed(std::string_view document) {
    // Stops at the parse state instead of going on to a Score, so that a test can see single
    // entries with their beats. A result that tests false counts as a successful read; the check
    // is an EXPECT, so the state is returned either way.
    MusicXMLParseState state;
    EXPECT_FALSE(XmlEventReader(musicxml::maxElementDepth).read(document, state));
    return state;
}

TEST(MusicXMLAssemblyTest, AChordMemberAfterATieMergedFirstNoteStartsAtThatNote) {
    // [C4, E4] then [C4, G4] with C4 tied: C4 lengthens the first chord, and
    // G4 starts at the second chord's beat with its values, not the first's.
    const std::string forte = "<direction><direction-type><dynamics><f/></dynamics></direction-type></direction>";
    // At divisions 1 the first chord fills beats 0 to 2 and the second beats 2 to 3. The dynamic
    // and the slur start are both written at the tied C4, the note that disappears in the merge,
    // so G4 can get them only through that note.
    const MusicXMLParseState state =
        parsed(onePart(measure("<attributes><divisions>1</divisions></attributes>" + note("C", 4, 2) +
                               withChord("E", 4, 2) + forte + note("C", 4, 1, tieStop + slur("start")) +
                               withChord("G", 4, 1))));
    ASSERT_EQ(state.parts.size(), 1u);
    const auto& entries = state.parts[0].entries;
    // One entry for the first chord and one for G4: the tied C4 adds none.
    ASSERT_EQ(entries.size(), 2u);
    const ScoreElement::Chord* first = entries[0].element.chord();
    ASSERT_NE(first, nullptr);
    // 2 + 1 = 3 beats. A chord has a single duration, so E4 is lengthened along with C4 although
    // it carries no tie.
    EXPECT_EQ(first->duration, NoteDuration::fraction(Fraction(3)));
    // G4 is left without a partner in the second chord, so it is stored as a plain note and not as
    // a chord of one.
    const ScoreElement::Note* g = entries[1].element.note();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->pitch, Pitch::named(NoteName::gNatural, 4));
    // The beat at which the merged C4 stood, which is the end of the first chord before it was
    // lengthened.
    EXPECT_EQ(entries[1].beat, Fraction(2));
    EXPECT_EQ(g->duration, NoteDuration::quarter);
    // Neither the f nor the legato is written on G4 itself; both were in force at the first note
    // of its chord.
    EXPECT_EQ(g->dynamic, Dynamic::f);
    EXPECT_EQ(g->articulation, Articulation::legato);
}

}  // namespace
}  // namespace fuzzmoor::test
