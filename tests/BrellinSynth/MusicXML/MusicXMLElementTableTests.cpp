// What each element the reader knows does to the score, group by group, with
// fixtures of a few lines; and the values that must never reach the model's
// arithmetic (huge octaves, metres, divisions and durations, infinities).
#include "BrellinSynth/MusicXML/MusicXMLReader.h"
#include "tests/BrellinSynth/MusicXML/MusicXMLTestDocuments.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using mxldoc::measure;
using mxldoc::note;
using mxldoc::onePart;

// (beat, MIDI note, duration) of every event, in lowering order.
using Timed = std::tuple<double, int, double>;

std::vector<Timed> timed(const Score& score) {
    std::vector<Timed> result;
    // Events are kept in the order lowering returns them, without sorting, so the tests pin that
    // order too. A pitch without a MIDI number shows up as -1, and a rest makes no event, so it is
    // visible only as a gap between beats.
    for (const ScoreEvent& event : score.lowerToEvents())
        result.emplace_back(event.beat, event.pitch.midiNote().value_or(-1), event.duration);
    return result;
}

// Wraps the measures in a document with a single part, so tests look at parts[0].
Score readMeasures(std::string_view measures) { return readMusicXML(onePart(measures)); }

// Turns either outcome into one string, so that a test can compare success and failure alike. Any
// exception other than MusicXMLError passes through and fails the test.
std::string failureOf(std::string_view document) {
    try {
        readMusicXML(document);
    } catch (const MusicXMLError& error) {
        return error.description();
    }
    return "read";
}

TEST(MusicXMLElementTableTest, NamesPartsFromThePartListOrTheirPlace) {
    // Four entries: one with a name but no id, which no part can refer to, one with an id but no
    // name, and two that give the same name, the last padded with spaces.
    const std::string list = "<score-part><part-name>Ghost</part-name></score-part>"
                             "<score-part id=\"A\"/>"
                             "<score-part id=\"B\"><part-name>Oboe</part-name></score-part>"
                             "<score-part id=\"C\"><part-name> Oboe </part-name></score-part>";
    // Of the five parts, X is not in the list and the last has no id. Both fall back to a name
    // made from their place.
    const std::string document = mxldoc::prologue + "<score-partwise><part-list>" + list +
                                 "</part-list><part id=\"A\"/><part id=\"B\"/><part id=\"C\"/><part id=\"X\"/><part/>"
                                 "</score-partwise>";
    std::vector<std::string> names;
    // The place counts parts, not list entries: A is the second entry but the first part, so it
    // becomes Part 1. The id comes out equal to the name, not as the one in the document, so two
    // parts called Oboe share an id.
    for (const ScorePart& part : readMusicXML(document).parts) names.push_back(part.name + "|" + part.id);
    EXPECT_EQ(names, (std::vector<std::string>{"Part 1|Part 1", "Oboe|Oboe", "Oboe|Oboe", "Part 4|Part 4", "Part 5|Part 5"}));
}

TEST(MusicXMLElementTableTest, DivisionsScaleDurationsAndUnusableValuesAreIgnored) {
    struct Case {
        const char* divisions;
        int duration;
        double quarters;
    };
    // The quarters are duration over divisions, so 4 at 8 divisions gives 0.5. Where divisions are
    // absent or unusable the reader stays at 480, and a duration of 480 lasts 1 quarter. Usable
    // means a positive integer up to 2147483647 after trimming, with a plus sign allowed; 4.0 is
    // refused for its decimal point.
    const Case cases[] = {
        {nullptr, 480, 1},       {"2", 1, 0.5},         {"+4", 2, 0.5},        {"0", 480, 1},
        {"-2", 480, 1},          {"x", 480, 1},         {"4.0", 480, 1},       {"\u00A08\u3000", 4, 0.5},
        {"2147483647", 2147483647, 1}, {"2147483648", 480, 1},
    };
    for (const Case& c : cases) {
        // A null entry means no divisions element at all. It is tested before the string is built,
        // since a std::string cannot be made from a null pointer.
        const std::string divisions = c.divisions ? "<attributes><divisions>" + std::string(c.divisions) +
                                                        "</divisions></attributes>"
                                                  : "";
        EXPECT_EQ(timed(readMeasures(measure(divisions + note("C", 4, c.duration)))),
                  (std::vector<Timed>{{0, 60, c.quarters}}))
            << (c.divisions ? c.divisions : "none");
    }
}

// Each group checks three things: how values are read, what stands in for unusable ones, and which
// element wins when there are several.
TEST(MusicXMLElementTableTest, KeysTimeSignaturesClefsAndTranspositions) {
    struct KeyCase {
        const char* key;
        KeySignature expected;
    };
    // Fifths are limited to -7 and 7, so 9 becomes C sharp major and -20 in minor becomes A flat
    // minor. Only the exact word minor selects a minor key; dorian and Minor both give major. 1.5
    // is not an integer and counts as 0 fifths.
    const KeyCase keys[] = {
        {"<fifths>2</fifths>", KeySignature::dMajor},
        {"<fifths>9</fifths>", KeySignature::cSharpMajor},
        {"<fifths>-20</fifths><mode>minor</mode>", KeySignature::aFlatMinor},
        {"<fifths>1</fifths><mode>dorian</mode>", KeySignature::gMajor},
        {"<fifths>1</fifths><mode>Minor</mode>", KeySignature::gMajor},
        {"<fifths>1.5</fifths>", KeySignature::cMajor},
    };
    for (const KeyCase& c : keys) {
        // Every case is followed by a second key of 3 fifths, which must change neither the
        // score's key nor the part's.
        const std::string attributes = "<attributes><key>" + std::string(c.key) +
                                       "</key></attributes><attributes><key><fifths>3</fifths></key></attributes>";
        const Score score = readMeasures(measure(attributes));
        EXPECT_EQ(score.keySignature, c.expected) << c.key;
        // The part's own key stays empty, as the first key went to the score.
        EXPECT_FALSE(score.parts[0].keySignature) << c.key << ": later keys are ignored";
    }

    // A segment pairs the measure where a metre starts with that metre, and the first segment
    // starts at measure 1.
    struct TimeCase {
        const char* label;
        std::string measures;
        std::vector<MeterMap::Segment> segments;
    };
    using Segment = MeterMap::Segment;
    auto time = [](std::string_view beats, std::string_view type) {
        return "<attributes><time><beats>" + std::string(beats) + "</beats><beat-type>" + std::string(type) +
               "</beat-type></time></attributes>";
    };
    // Beats and beat type are judged separately. With 3+2 over 8 the beats fall back to 4 but the
    // 8 is kept, giving 4/8; with 3 over 0 the 3 is kept and the type falls back to 4, giving 3/4.
    // 65535 is accepted for both.
    const TimeCase times[] = {
        {"no time element", measure(""), {Segment(1, TimeSignature(4, 4))}},
        {"3+2 is not an integer; its beat type still sets the score's", measure(time("3+2", "8")) + measure(time("3", "4")),
         {Segment(1, TimeSignature(4, 8)), Segment(2, TimeSignature(3, 4))}},
        {"the first of a measure wins", measure(time("3", "4") + time("2", "4")), {Segment(1, TimeSignature(3, 4))}},
        {"a billion beats is ignored", measure(time("1000000000", "4")), {Segment(1, TimeSignature(4, 4))}},
        {"the largest metre", measure(time("65535", "65535")), {Segment(1, TimeSignature(65535, 65535))}},
        {"a zero beat type", measure(time("3", "0")), {Segment(1, TimeSignature(3, 4))}},
    };
    for (const TimeCase& c : times)
        EXPECT_EQ(readMeasures(c.measures).meterMap.segments(), c.segments) << c.label;

    struct ClefCase {
        const char* clef;
        Clef expected;
    };
    const ClefCase clefs[] = {
        {"<sign>G</sign><line>2</line>", Clef::treble},
        {"<sign>G</sign><clef-octave-change>-1</clef-octave-change>", Clef::treble8vb},
        {"<sign>G</sign><clef-octave-change>1</clef-octave-change>", Clef::treble},
        {"<sign>f</sign><line>3</line>", Clef::bass},
        {"<sign>C</sign><line>3</line>", Clef::alto},
        {"<sign>C</sign><line>4</line>", Clef::tenor},
        {"<sign>C</sign><line>1</line>", Clef::treble},
        {"<sign>percussion</sign>", Clef::percussion},
        {"<sign>TAB</sign>", Clef::treble},
        {"", Clef::treble},
    };
    for (const ClefCase& c : clefs) {
        const Score score = readMeasures(measure("<attributes><clef>" + std::string(c.clef) + "</clef></attributes>"));
        EXPECT_EQ(score.parts[0].clef, c.expected) << c.clef;
        // A clef is stored on the part and adds no element, even in a measure without notes.
        EXPECT_TRUE(score.parts[0].elements.empty()) << c.clef;
    }

    const Score transposed = readMeasures(
        measure("<attributes><transpose><diatonic>-1</diatonic><chromatic>-2</chromatic><octave-change>99999999999"
                "</octave-change></transpose><transpose><chromatic>5</chromatic></transpose></attributes>"));
    // The values stand as chromatic, diatonic, octave. The octave change is too large to be read
    // and counts as 0 without spoiling the other two, and the second transpose is ignored.
    EXPECT_EQ(transposed.parts[0].transpose, (Transpose{-2, -1, 0}));
}

Dynamic firstNoteDynamic(const Score& score) {
    const ScoreElement& first = score.parts.at(0).elements.at(0);
    // An open hairpin wraps the notes it covers, so the first element may be a wedge with the
    // first note as its first child. The bounds-checked access above throws if the reader produced
    // no element.
    return first.note() ? first.note()->dynamic : first.wedge()->children.at(0).note()->dynamic;
}

TEST(MusicXMLElementTableTest, DynamicsMarksAndOtherDynamics) {
    struct Case {
        std::string marks;
        Dynamic expected;
    };
    // A note without a usable mark gets mf, which is also what refused values leave behind. The
    // number in other-dynamics must be finite: sfz, inf and nan are refused, while 0.4 is kept as
    // a raw level.
    const Case cases[] = {
        {"<ppp/>", Dynamic::ppp}, {"<pp/>", Dynamic::pp},   {"<p/>", Dynamic::p},   {"<mp/>", Dynamic::mp},
        {"<mf/>", Dynamic::mf},   {"<f/>", Dynamic::f},     {"<ff/>", Dynamic::ff}, {"<fff/>", Dynamic::fff},
        {"<n/>", Dynamic::niente},
        {"<other-dynamics>0.4</other-dynamics>", Dynamic::raw(0.4)},
        {"<other-dynamics>sfz</other-dynamics>", Dynamic::mf},
        {"<other-dynamics>inf</other-dynamics>", Dynamic::mf},
        {"<other-dynamics>nan</other-dynamics>", Dynamic::mf},
        {"<sfz/>", Dynamic::mf},
    };
    for (const Case& c : cases) {
        const std::string direction =
            "<direction><direction-type><dynamics>" + c.marks + "</dynamics></direction-type></direction>";
        // The direction comes before the note, because a dynamic applies to the notes that follow
        // it.
        EXPECT_EQ(firstNoteDynamic(readMeasures(measure(direction + note("C", 4, 480)))), c.expected) << c.marks;
    }
    // Outside dynamics, or outside a direction, a mark means nothing.
    EXPECT_EQ(firstNoteDynamic(readMeasures(measure("<direction><direction-type><f/></direction-type></direction>" +
                                                    note("C", 4, 480)))),
              Dynamic::mf);
}

// Types must match exactly, including case. Crescendo with a capital, a missing type and the pedal
// type change leave the two notes as they were.
TEST(MusicXMLElementTableTest, WedgeAndPedalTypesAreReadExactly) {
    auto direction = [](std::string_view type) { return "<direction><direction-type>" + std::string(type) + "</direction-type></direction>"; };
    struct Case {
        std::string direction;
        std::vector<std::string> kinds;
    };
    // The direction stands between two notes. A wedge also takes in the note just before it and,
    // with no stop, runs to the end, so one wedge is the only top-level element. A pedal is an
    // element of its own between the notes. Outside a direction it is ignored.
    const Case cases[] = {
        {direction("<wedge type=\"crescendo\"/>"), {"wedge"}},
        {direction("<wedge type=\"diminuendo\"/>"), {"wedge"}},
        {direction("<wedge type=\"Crescendo\"/>"), {"note", "note"}},
        {direction("<wedge/>"), {"note", "note"}},
        {direction("<pedal type=\"start\"/>"), {"note", "pedal", "note"}},
        {direction("<pedal type=\"stop\"/>"), {"note", "pedal", "note"}},
        {direction("<pedal type=\"change\"/>"), {"note", "note"}},
        {direction("<pedal/>"), {"note", "note"}},
        {"<pedal type=\"start\"/>", {"note", "note"}},
    };
    for (const Case& c : cases) {
        const Score score = readMeasures(measure(note("C", 4, 480) + c.direction + note("D", 4, 480)));
        std::vector<std::string> kinds;
        for (const ScoreElement& element : score.parts[0].elements) kinds.emplace_back(element.kindName());
        EXPECT_EQ(kinds, c.kinds) << c.direction;
    }
}

// The part has one position that notes, backups and forwards all move, and a note of a new voice
// starts wherever it stands.
TEST(MusicXMLElementTableTest, BackupAndForwardMoveThePartPosition) {
    // The durations are passed as text so that a case can hand in 0 or -1.
    auto backup = [](std::string_view duration) { return "<backup><duration>" + std::string(duration) + "</duration></backup>"; };
    auto forward = [](std::string_view duration, int voice) {
        return "<forward><duration>" + std::string(duration) + "</duration><voice>" + std::to_string(voice) +
               "</voice></forward>";
    };
    // Goes into the note as an extra child; notes written without it belong to the other voice.
    const std::string v2 = "<voice>2</voice>";
    struct Case {
        const char* label;
        std::string content;
        std::vector<Timed> events;
    };
    // Backup 9 after 2 quarters would reach -7 and stops at 0. In the last case C fills 4
    // quarters, D takes the position to 5, and backup 4 at 2 divisions is 2 quarters, so E starts
    // at 3. It is listed before D, as events are ordered by beat across voices; at equal beats the
    // first voice comes first.
    const Case cases[] = {
        {"a backup beyond the start stops at 0", note("C", 4, 2) + backup("9") + note("E", 4, 1, v2),
         {{0, 60, 2}, {0, 64, 1}}},
        {"a backup of 0 or -1 changes nothing", note("C", 4, 2) + backup("0") + backup("-1") + note("E", 4, 1, v2),
         {{0, 60, 2}, {2, 64, 1}}},
        {"a forward holds a rest in its voice", note("C", 4, 2) + backup("2") + forward("1", 2) + note("E", 4, 1, v2),
         {{0, 60, 2}, {1, 64, 1}}},
        {"a forward of -1 changes nothing", note("C", 4, 2) + forward("-1", 2) + note("E", 4, 1, v2),
         {{0, 60, 2}, {2, 64, 1}}},
        // A divisions change counts from where the part already is: four
        // quarters at 1, then 2 a quarter.
        {"time passed stays when the divisions change",
         note("C", 4, 1) + note("C", 4, 1) + note("C", 4, 1) + note("C", 4, 1) +
             "<attributes><divisions>2</divisions></attributes>" + note("E", 4, 2, v2),
         {{0, 60, 1}, {1, 60, 1}, {2, 60, 1}, {3, 60, 1}, {4, 64, 1}}},
        {"a backup after a change moves back in the new unit",
         note("C", 4, 4) + "<attributes><divisions>2</divisions></attributes>" + note("D", 4, 2) + backup("4") +
             note("E", 4, 2, v2),
         {{0, 60, 4}, {3, 64, 1}, {4, 62, 1}}},
    };
    // One division per quarter goes in front of every case, so durations read as quarters until a
    // case changes that.
    for (const Case& c : cases)
        EXPECT_EQ(timed(readMeasures(measure("<attributes><divisions>1</divisions></attributes>" + c.content))), c.events)
            << c.label;
}

TEST(MusicXMLElementTableTest, AVoiceInADirectionChangesWhichVoiceLaterHairpinsFollow) {
    // The crescendo's direction names voice 2, so the open hairpin is voice
    // 2's: its start still goes to the pending C4, but the stop, read for
    // voice 1, closes nothing, and the hairpin runs to the end of voice 1.
    const std::string content = note("C", 4, 1) +
                                "<direction><direction-type><wedge type=\"crescendo\"/></direction-type><voice>2</voice></direction>" +
                                note("D", 4, 1, "<voice>1</voice>") + note("E", 4, 1, "<voice>1</voice>") +
                                "<direction><direction-type><wedge type=\"stop\"/></direction-type><voice>1</voice></direction>" +
                                "<backup><duration>3</duration></backup>" + note("G", 3, 3, "<voice>2</voice>");
    // The three voice 1 notes last one quarter each, so the backup of 3 returns to the start and G
    // runs alongside them.
    const Score score = readMeasures(measure("<attributes><divisions>1</divisions></attributes>" + content));
    const auto& voices = score.parts[0].elements;
    // Stops here if the notes were not split into two voices, because the next lines index both.
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0].voice()->children[0].kindName(), "wedge");
    // All three notes, C, D and E, are inside the hairpin, since the stop did not end it after E.
    EXPECT_EQ(voices[0].voice()->children[0].wedge()->children.size(), 3u);
    // Voice 2 was named in the wedge's direction, yet its own note stays outside any hairpin.
    EXPECT_EQ(voices[1].voice()->children[0].kindName(), "note");
}

// Two results are followed: the tempo of the score, and the list of changes by measure.
TEST(MusicXMLElementTableTest, TempoFromSoundAndMetronomeInsideAndOutsideDirections) {
    auto metronome = [](std::string_view perMinute, std::string_view unit = "quarter") {
        return "<direction><direction-type><metronome><beat-unit>" + std::string(unit) + "</beat-unit><per-minute>" +
               std::string(perMinute) + "</per-minute></metronome></direction-type></direction>";
    };
    // The same sound element is tried bare in the measure and inside a direction, because only the
    // second form can record a tempo change.
    auto sound = [](std::string_view tempo) { return "<sound tempo=\"" + std::string(tempo) + "\"/>"; };
    auto soundDirection = [&](std::string_view tempo) { return "<direction>" + sound(tempo) + "</direction>"; };
    struct Case {
        const char* label;
        std::string measures;
        double bpm;
        std::vector<TempoChange> changes;
    };
    // The score takes the first usable tempo anywhere, even one from measure 3, and stays at 120
    // if there is none. A tempo in measure 1 is not listed as a change; one in measure 3 is, even
    // when it also set the score's tempo. The number of a metronome is taken as it stands whatever
    // its beat unit, so 60 to the half stays 60. 1e309 is too large for a double and is ignored
    // like inf.
    const Case cases[] = {
        {"none", measure(""), 120, {}},
        {"a metronome in measure 1 and measure 5", measure(metronome("100")) + measure("") + measure("") + measure("") +
                                                       measure(metronome("80")),
         100, {TempoChange(5, 80)}},
        {"a sound outside a direction never changes tempo", measure(sound("90")) + measure("") + measure(sound("70")), 90, {}},
        {"a sound direction in measure 3", measure("") + measure("") + measure(soundDirection("70")), 70,
         {TempoChange(3, 70)}},
        {"the first tempo of a measure wins", measure(metronome("60")) + measure(metronome("72") + soundDirection("80")),
         60, {TempoChange(2, 72)}},
        {"a half-note metronome is read per quarter", measure(metronome("60", "half")), 60, {}},
        {"infinite, zero, negative and non-numeric tempos are ignored",
         measure(sound("inf") + metronome("0") + metronome("-5") + metronome("+inf") + metronome("fast") +
                 soundDirection("1e309")),
         120, {}},
    };
    for (const Case& c : cases) {
        const Score score = readMeasures(c.measures);
        EXPECT_EQ(score.bpm, c.bpm) << c.label;
        EXPECT_EQ(score.tempoChanges, c.changes) << c.label;
    }
}

TEST(MusicXMLElementTableTest, BarlinesRepeatsAndEndingsByMeasure) {
    // The attributes are pasted right after the element name, so a caller's text must begin with a
    // space; an empty text gives a barline without a location.
    auto barline = [](std::string_view attributes, std::string_view content) {
        return "<barline" + std::string(attributes) + ">" + std::string(content) + "</barline>";
    };
    auto ending = [](std::string_view number, std::string_view type) {
        return "<ending number=\"" + std::string(number) + "\" type=\"" + std::string(type) + "\"/>";
    };
    // The implicit measure is the pickup and takes no number, so the measure after it is measure
    // 1.
    const std::string pickup = "<measure implicit=\"yes\">" + barline(" location=\"left\"", ending("1", "start")) +
                               note("C", 4, 480) + "</measure>";
    struct Case {
        const char* label;
        std::string measures;
        RepeatStructure repeats;
    };
    // The expected lists are the measures with a forward repeat, those with a backward repeat, and
    // the endings. An ending holds its number, first and last measure: 1 runs from 4 to 7 and 2
    // from 6 to 7. Ending 2 is stopped first, yet the list follows the starts. A repeat needs a
    // location to be recorded, an ending does not, and 1, 2 is not a single integer.
    const Case cases[] = {
        {"a barline without a location records no repeat",
         measure(barline("", "<repeat direction=\"forward\"/><repeat direction=\"backward\"/>")), {}},
        {"repeats by side",
         measure("") + measure(barline(" location=\"left\"", "<repeat direction=\"forward\"/>") +
                               barline(" location=\"right\"", "<repeat direction=\"backward\"/>")),
         {{2}, {2}, {}}},
        {"an ending numbered 1, 2 is ignored",
         measure(barline(" location=\"left\"", ending("1, 2", "start"))) + measure(barline(" location=\"right\"", ending("1, 2", "stop"))),
         {}},
        {"endings by start, not by close",
         measure("") + measure("") + measure("") + measure(barline("", ending("1", "start"))) + measure("") +
             measure(barline("", ending("2", "start"))) + measure(barline("", ending("2", "stop")) + barline("", ending("1", "stop"))),
         {{}, {}, {Ending(1, 4, 7), Ending(2, 6, 7)}}},
        {"a stop without a start and an unknown type do nothing",
         measure(barline("", ending("1", "stop") + ending("2", "begin"))), {}},
        // An ending cannot start in the pickup: its start is left out.
        {"an ending starting in the pickup", pickup + measure(barline("", ending("1", "stop"))), {}},
    };
    // The whole structure is compared, so a stray repeat fails an ending case and the other way
    // round.
    for (const Case& c : cases) EXPECT_EQ(readMeasures(c.measures).repeats, c.repeats) << c.label;
}

TEST(MusicXMLElementTableTest, TextIsTrimmedOfUnicodeWhiteSpaceAndOnlyLeafTextCounts) {
    struct Case {
        const char* label;
        std::string note;
        std::vector<Timed> events;
    };
    // Only the text directly inside an element without children is used, with white space trimmed
    // at both ends, including U+00A0 and U+3000. In the CDATA case the first note turns into a
    // rest of one quarter, so the only event is E on beat 1. A comment inside a number leaves it
    // whole: 4 and 80 are read as 480.
    const Case cases[] = {
        {"no-break and ideographic spaces around numbers",
         "<note><pitch><step>\u00A0D\u3000</step><octave>\u00A05</octave></pitch><duration>\u3000480\u00A0</duration></note>",
         {{0, 74, 1}}},
        {"text before a child is discarded",
         "<note><pitch>E<step>D</step><octave>4</octave></pitch><duration>480</duration></note>", {{0, 62, 1}}},
        {"CDATA contributes nothing: the step is empty, so a rest",
         "<note><pitch><step><![CDATA[C]]></step><octave>4</octave></pitch><duration>480</duration></note>"
         "<note><pitch><step>E</step><octave>4</octave></pitch><duration>480</duration></note>",
         {{1, 64, 1}}},
        {"a comment splits nothing",
         "<note><pitch><step>F<!-- sharp? --></step><octave>4</octave></pitch><duration>4<!---->80</duration></note>",
         {{0, 65, 1}}},
    };
    for (const Case& c : cases) EXPECT_EQ(timed(readMeasures(measure(c.note))), c.events) << c.label;
}

TEST(MusicXMLElementTableTest, HostileValuesNeverReachTheModelsArithmetic) {
    // Octaves 20 and -10 are still accepted as pitches but have no MIDI number, hence -1, while
    // 21, -11 and the largest 64-bit value turn into rests. The rests keep their length: the five
    // notes fall on beats 0 to 4, and only beats 2 and 4 sound.
    auto pitched = [](std::string_view octave) {
        return "<note><pitch><step>C</step><octave>" + std::string(octave) + "</octave></pitch><duration>480</duration></note>";
    };
    // Far octaves are no pitch: the note becomes a rest.
    EXPECT_EQ(timed(readMeasures(measure(pitched("21") + pitched("-11") + pitched("20") + pitched("9223372036854775807") +
                                         pitched("-10")))),
              (std::vector<Timed>{{2, -1, 1}, {4, -1, 1}}));
    // Durations beyond 31 bits are ignored: the note takes no time.
    EXPECT_EQ(timed(readMeasures(measure(note("C", 4, 1) + "<note><pitch><step>D</step><octave>4</octave></pitch>"
                                                              "<duration>2147483648</duration></note>"))),
              (std::vector<Timed>{{0, 60, 1.0 / 480}, {1.0 / 480, 62, 0}}));

    // With 1 division per quarter, each note is the longest duration the reader accepts. Every
    // value passes alone, and only their sum, 3 * 2147483647 = 6442450941 quarters, goes too far.
    std::string longPart = "<attributes><divisions>1</divisions></attributes>";
    for (int k = 0; k < 3; ++k) longPart += note("C", 4, 2147483647);
    EXPECT_EQ(failureOf(onePart(measure(longPart))), "durations beyond the supported length");
    // Backups keep the position inside the horizon, but a single voice is
    // played in recorded order, so its length is checked too.
    std::string backAndForth = "<attributes><divisions>1</divisions></attributes>";
    // Each backup undoes its note, so the position is back at 0 after every round and never passes
    // 2147483647. The voice still gathers the same 6442450941 quarters, which a check on the
    // position alone would miss.
    for (int k = 0; k < 3; ++k)
        backAndForth += note("C", 4, 2147483647) + "<backup><duration>2147483647</duration></backup>";
    EXPECT_EQ(failureOf(onePart(measure(backAndForth))), "durations beyond the supported length");

    // Three parts whose divisions are large primes: their common
    // denominator would overflow the model's normalisation.
    std::string primes = mxldoc::prologue + "<score-partwise><part-list/>";
    // Three are needed: the product of two is about 4.6e18 and still fits a signed 64-bit integer,
    // whose limit is about 9.2e18, while the product of all three is near 9.9e27. The values sit
    // in separate parts, so the check has to span the whole score.
    for (const char* divisions : {"2147483647", "2147483629", "2147483587"})
        primes += "<part><measure><attributes><divisions>" + std::string(divisions) + "</divisions></attributes>" +
                  note("C", 4, 1) + "</measure></part>";
    primes += "</score-partwise>";
    // The message differs from the one for length: here every note is tiny and the precision is
    // what runs out.
    EXPECT_EQ(failureOf(primes), "durations need more precision than supported");
    // A fine grid alone is exact.
    EXPECT_EQ(failureOf(onePart(measure("<attributes><divisions>1048576</divisions></attributes>" + note("C", 4, 1)))),
              "read");

    // Alternating huge metres would each keep 65535 groups.
    std::string metres;
    // Beats switch between 65535 and 65534, so no measure repeats the metre before it and each
    // starts a new segment. A single metre of that size is accepted; twenty would hold 1310690
    // groups together.
    for (int k = 0; k < 20; ++k)
        metres += measure("<attributes><time><beats>" + std::to_string(65535 - k % 2) +
                          "</beats><beat-type>4</beat-type></time></attributes>");
    // The limit applies to the total over the score, so the reader refuses the document here and
    // does not drop single metres as it does with a billion beats.
    EXPECT_EQ(failureOf(onePart(metres)), "time signatures beyond the supported size");
}

}  // namespace
}  // namespace fuzzmoor::test
