// One part written atom by atom, end to end: prepared, written at 480
// divisions, compared byte for byte with golden text, validated against the
// official MusicXML 4.0 schema, and written again under a German locale. Texts
// of every byte and broken UTF-8 stay well-formed XML.
#include "BrellinSynth/MusicXML/MusicXMLDirectionWriter.h"
#include "BrellinSynth/MusicXML/MusicXMLNoteWriter.h"
#include "BrellinSynth/MusicXML/MusicXMLText.h"
#include "BrellinSynth/MusicXML/XmlEventReader.h"
#include "BrellinSynth/Score/Model/ScorePart.h"
#include "BrellinSynth/Score/Values/MeterMap.h"
#include "Platform/UnicodeText.h"
#include "tests/BrellinSynth/MusicXML/MusicXMLAtomTestSupport.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/GermanLocale.h"
#include "tests/support/MusicXMLSchema.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

namespace fuzzmoor::test::mxl {
namespace {

/// 4/4 after a pickup of one quarter.
ScorePart goldenPart() {
    // Legato makes the slur in the golden text: it starts on the first eighth, passes over the
    // grace note and stops on the first sixteenth of bar 1, the first note after the run that
    // isn't a grace.
    const NoteTraits eighthLegato{.duration = NoteDuration::eighth, .articulation = Articulation::legato};
    const NoteTraits sixteenth{.duration = NoteDuration::sixteenth};
    const NoteTraits eighth{.duration = NoteDuration::eighth};
    // Empty traits mean a quarter, 480 divisions in the golden text. The tenuto note in bar 4 sets
    // only its articulation and leans on the same default.
    const NoteTraits quarter{};
    const NoteTraits half{.duration = NoteDuration::half};
    // Quarter tones have no MIDI number of their own, so the quintuplet spells its pitches by
    // name; they come out as alter 0.5 and -1.5.
    const auto named = [](NoteName name, std::int64_t octave) { return Pitch::named(name, octave); };
    // The apostrophe and the angle brackets are there to be escaped; the golden text has them as
    // entities inside the slide element.
    const Glissando slide{GlissandoKind::slide, GlissandoLineType::wavy, "l'arco <gliss.>"};
    // The timed elements add up to 17 quarters, the pickup's 1 and four bars of 4, while the grace
    // note, the pedal marks and the clef change take no time. Bar 1, for one, is 4 x 1/4, then 3/4
    // + 1/4, then a triplet and a quintuplet of one quarter each. The order here is the order of
    // the golden text, so an element moved or added changes that text too, and an odd duration
    // shifts the notes after it against the barlines.
    std::vector<ScoreElement> elements{
        // The pickup: a legato run of two eighths.
        note(64, eighthLegato),
        note(65, eighthLegato),
        // Bar 1: a grace note, sixteenths, a dotted eighth and a sixteenth, a
        // triplet of eighths and a quintuplet of sixteenths with quarter tones.
        ScoreElement::grace(Pitch::midi(67), true),
        note(67, sixteenth),
        note(69, sixteenth),
        note(71, sixteenth),
        note(72, sixteenth),
        note(74, {.duration = frac(3, 4)}),
        note(76, sixteenth),
        tuplet(3, 2, NoteDuration::eighth, {note(77, eighth), note(79, eighth), note(81, eighth)}),
        tuplet(5, 4, NoteDuration::sixteenth,
               {note(named(NoteName::cQuarterSharp, 5), sixteenth),
                note(named(NoteName::eThreeQuarterFlat, 5), sixteenth), note(named(NoteName::dNatural, 5), sixteenth),
                note(named(NoteName::bFlat, 4), sixteenth), note(named(NoteName::aNatural, 4), sixteenth)}),
        // Bar 2: the pedal goes down; a slur under a crescendo; a clef
        // change; a chord tied over the barline.
        ScoreElement::pedal(PedalKind::start),
        ScoreElement::wedge(WedgeKind::crescendo, {ScoreElement::slur({note(60, quarter), note(62, quarter)})}),
        ScoreElement::clefChange(Clef::bass),
        chord({48, 52, 55}, {.duration = NoteDuration::half, .tie = true}),
        // Bar 3: the equal chord in another order; the pedal comes up; a slide.
        chord({55, 48, 52}, half),
        ScoreElement::pedal(PedalKind::stop),
        ScoreElement::spanned({Spanner::beginGlissando(slide)}, note(57, quarter)),
        ScoreElement::spanned({Spanner::endGlissando()}, note(52, quarter)),
        // Bar 4: a dynamic curve, noteheads, a hidden stem, a cue note, fermatas.
        ScoreElement::dynamicCurve({{0.0, Dynamic::p}, {0.5, Dynamic::raw(0.45)}, {1.0, Dynamic::f}}, note(48, half)),
        ScoreElement::marked({NotationMark::fermata(FermataShape::normal)},
                             ScoreElement::displayed({.notehead = Notehead::x, .hideStem = true}, note(50, quarter))),
        ScoreElement::marked({NotationMark::fermata(FermataShape::square)},
                             ScoreElement::displayed({.notehead = Notehead::diamond, .size = NoteSize::cue},
                                                     note(52, {.articulation = Articulation::tenuto}))),
    };
    // The name shows up nowhere in the golden text, which is made of atoms alone.
    return ScorePart(ScorePartParameters{.name = "Golden", .elements = std::move(elements)});
}

/// Each atom's text as the measure writer would place it: a curve's
/// directions and a wedge start before the atom, a wedge stop after it.
std::vector<std::string> goldenFragments() {
    const ScorePart part = goldenPart();
    // Must agree with the part above: the second argument is the pickup of one quarter, so that
    // bar 1 starts after the two legato eighths.
    const MeterMap meter(TimeSignature::fourFour(), Fraction(1));
    const PreparedAtoms prepared = prepareAtoms(part, meter);
    std::vector<std::string> fragments;
    for (const VoiceAtoms& voice : prepared.voices) {
        for (const Atom& atom : voice.atoms) {
            // The reference into the vector holds only until the next emplace_back may move the
            // strings, so it is used within this pass and no longer. One string for each atom lets
            // the schema test look at them one at a time.
            std::string& out = fragments.emplace_back();
            // Goes first because its directions are placed by offset from the start of the note.
            // At 480 divisions the half note lasts 960, so the curve's points at 0.0, 0.5 and 1.0
            // land on offsets 0, 480 and 960. The 480 must match the divisions given to the atom
            // below, or the marks would no longer line up with the note.
            musicXMLDynamicCurve(atom.dynamicCurve, atom.soundingDuration, 480, out);
            // A wedge around several notes is carried by its ends: here the start belongs to the
            // first note of the slurred pair and the stop to the second, so for most atoms neither
            // branch runs.
            if (atom.wedge.wedgeStart) musicXMLWedgeDirection(*atom.wedge.wedgeStart, out);
            musicXMLAtom(atom, {.divisions = 480}, out);
            // Written after the note, so that the hairpin reaches to the note's end. Called this
            // way the direction has no offset in the golden text, unlike the stops that the
            // dynamic curve writes.
            if (atom.wedge.wedgeStop) musicXMLWedgeStopDirection(std::nullopt, out);
        }
    }
    return fragments;
}

// Puts nothing between the fragments: in the golden text each element already brings its indent
// and its line end.
std::string joined(const std::vector<std::string>& fragments) {
    std::string text;
    for (const std::string& fragment : fragments) text += fragment;
    return text;
}

/// The character data of every glissando element, in document order.
struct GlissandoTexts final : XmlEventSink {
    // Holds one entry for each glissando element, so that entry i belongs to the i-th text
    // written.
    std::vector<std::string> texts;
    bool inGlissando = false;

    bool start(std::string_view name, std::span<const XmlAttribute>) override {
        // Set anew at each start tag, so an element opened inside a glissando would end the
        // collecting.
        inGlissando = name == "glissando";
        // The entry is made at the start tag, not when text arrives; an element without text still
        // takes its place, and the entries after it keep their index.
        if (inGlissando) texts.emplace_back();
        return true;
    }
    bool characters(std::string_view text) override {
        // Appends, since a parser may hand over the text of one element in several pieces, for
        // instance around an entity.
        if (inGlissando) texts.back().append(text);
        return true;
    }
    bool end(std::string_view) override {
        // Whatever element ends, collecting stops, so the white space between elements never gets
        // into an entry.
        inGlissando = false;
        return true;
    }
};

// Durations follow from 480 divisions a quarter: 240 for an eighth, 120 for a sixteenth, 360 for
// the dotted eighth, 480 / 3 = 160 for a triplet eighth and 480 / 5 = 96 for a quintuplet
// sixteenth. The grace note has no duration at all. In a chord the notes after the first carry a
// chord element, and each note has its own tie. The tied chord's second half keeps its own order,
// G, C, E, and still gets a tie stop on all three. The comparison is byte for byte, so indentation
// counts as well.
const char* const golden = R"(      <note>
        <pitch>
          <step>E</step>
          <octave>4</octave>
        </pitch>
        <duration>240</duration>
        <voice>1</voice>
        <type>eighth</type>
        <beam number="1">begin</beam>
        <notations>
          <slur number="1" type="start"/>
        </notations>
      </note>
      <note>
        <pitch>
          <step>F</step>
          <octave>4</octave>
        </pitch>
        <duration>240</duration>
        <voice>1</voice>
        <type>eighth</type>
        <beam number="1">end</beam>
      </note>
      <note>
        <grace slash="yes"/>
        <pitch>
          <step>G</step>
          <octave>4</octave>
        </pitch>
        <voice>1</voice>
        <type>eighth</type>
      </note>
      <note>
        <pitch>
          <step>G</step>
          <octave>4</octave>
        </pitch>
        <duration>120</duration>
        <voice>1</voice>
        <type>16th</type>
        <beam number="1">begin</beam>
        <notations>
          <slur number="1" type="stop"/>
        </notations>
      </note>
      <note>
        <pitch>
          <step>A</step>
          <octave>4</octave>
        </pitch>
        <duration>120</duration>
        <voice>1</voice>
        <type>16th</type>
        <beam number="1">continue</beam>
      </note>
      <note>
        <pitch>
          <step>B</step>
          <octave>4</octave>
        </pitch>
        <duration>120</duration>
        <voice>1</voice>
        <type>16th</type>
        <beam number="1">continue</beam>
      </note>
      <note>
        <pitch>
          <step>C</step>
          <octave>5</octave>
        </pitch>
        <duration>120</duration>
        <voice>1</voice>
        <type>16th</type>
        <beam number="1">end</beam>
      </note>
      <note>
        <pitch>
          <step>D</step>
          <octave>5</octave>
        </pitch>
        <duration>360</duration>
        <voice>1</voice>
        <type>eighth</type>
        <dot/>
        <beam number="1">begin</beam>
      </note>
      <note>
        <pitch>
          <step>E</step>
          <octave>5</octave>
        </pitch>
        <duration>120</duration>
        <voice>1</voice>
        <type>16th</type>
        <beam number="1">end</beam>
      </note>
      <note>
        <pitch>
          <step>F</step>
          <octave>5</octave>
        </pitch>
        <duration>160</duration>
        <voice>1</voice>
        <type>eighth</type>
        <time-modification>
          <actual-notes>3</actual-notes>
          <normal-notes>2</normal-notes>
          <normal-type>eighth</normal-type>
        </time-modification>
        <beam number="1">begin</beam>
        <notations>
          <tuplet type="start" number="1"/>
        </notations>
      </note>
      <note>
        <pitch>
          <step>G</step>
          <octave>5</octave>
        </pitch>
        <duration>160</duration>
        <voice>1</voice>
        <type>eighth</type>
        <time-modification>
          <actual-notes>3</actual-notes>
          <normal-notes>2</normal-notes>
          <normal-type>eighth</normal-type>
        </time-modification>
        <beam number="1">continue</beam>
      </note>
      <note>
        <pitch>
          <step>A</step>
          <octave>5</octave>
        </pitch>
        <duration>160</duration>
        <voice>1</voice>
        <type>eighth</type>
        <time-modification>
          <actual-notes>3</actual-notes>
          <normal-notes>2</normal-notes>
          <normal-type>eighth</normal-type>
        </time-modification>
        <beam number="1">end</beam>
        <notations>
          <tuplet type="stop" number="1"/>
        </notations>
      </note>
      <note>
        <pitch>
          <step>C</step>
          <alter>0.5</alter>
          <octave>5</octave>
        </pitch>
        <duration>96</duration>
        <voice>1</voice>
        <type>16th</type>
        <time-modification>
          <actual-notes>5</actual-notes>
          <normal-notes>4</normal-notes>
          <normal-type>16th</normal-type>
        </time-modification>
        <beam number="1">begin</beam>
        <notations>
          <tuplet type="start" number="1"/>
        </notations>
      </note>
      <note>
        <pitch>
          <step>E</step>
          <alter>-1.5</alter>
          <octave>5</octave>
        </pitch>
        <duration>96</duration>
        <voice>1</voice>
        <type>16th</type>
        <time-modification>
          <actual-notes>5</actual-notes>
          <normal-notes>4</normal-notes>
          <normal-type>16th</normal-type>
        </time-modification>
        <beam number="1">continue</beam>
      </note>
      <note>
        <pitch>
          <step>D</step>
          <octave>5</octave>
        </pitch>
        <duration>96</duration>
        <voice>1</voice>
        <type>16th</type>
        <time-modification>
          <actual-notes>5</actual-notes>
          <normal-notes>4</normal-notes>
          <normal-type>16th</normal-type>
        </time-modification>
        <beam number="1">continue</beam>
      </note>
      <note>
        <pitch>
          <step>B</step>
          <alter>-1</alter>
          <octave>4</octave>
        </pitch>
        <duration>96</duration>
        <voice>1</voice>
        <type>16th</type>
        <time-modification>
          <actual-notes>5</actual-notes>
          <normal-notes>4</normal-notes>
          <normal-type>16th</normal-type>
        </time-modification>
        <beam number="1">continue</beam>
      </note>
      <note>
        <pitch>
          <step>A</step>
          <octave>4</octave>
        </pitch>
        <duration>96</duration>
        <voice>1</voice>
        <type>16th</type>
        <time-modification>
          <actual-notes>5</actual-notes>
          <normal-notes>4</normal-notes>
          <normal-type>16th</normal-type>
        </time-modification>
        <beam number="1">end</beam>
        <notations>
          <tuplet type="stop" number="1"/>
        </notations>
      </note>
      <direction placement="below">
        <direction-type>
          <pedal type="start" line="yes"/>
        </direction-type>
      </direction>
      <direction placement="below">
        <direction-type>
          <wedge type="crescendo"/>
        </direction-type>
      </direction>
      <note>
        <pitch>
          <step>C</step>
          <octave>4</octave>
        </pitch>
        <duration>480</duration>
        <voice>1</voice>
        <type>quarter</type>
        <notations>
          <slur number="1" type="start"/>
        </notations>
      </note>
      <note>
        <pitch>
          <step>D</step>
          <octave>4</octave>
        </pitch>
        <duration>480</duration>
        <voice>1</voice>
        <type>quarter</type>
        <notations>
          <slur number="1" type="stop"/>
        </notations>
      </note>
      <direction placement="below">
        <direction-type>
          <wedge type="stop"/>
        </direction-type>
      </direction>
      <attributes>
        <clef>
          <sign>F</sign>
          <line>4</line>
        </clef>
      </attributes>
      <note>
        <pitch>
          <step>C</step>
          <octave>3</octave>
        </pitch>
        <duration>960</duration>
        <tie type="start"/>
        <voice>1</voice>
        <type>half</type>
        <notations>
          <tied type="start"/>
        </notations>
      </note>
      <note>
        <chord/>
        <pitch>
          <step>E</step>
          <octave>3</octave>
        </pitch>
        <duration>960</duration>
        <tie type="start"/>
        <voice>1</voice>
        <type>half</type>
        <notations>
          <tied type="start"/>
        </notations>
      </note>
      <note>
        <chord/>
        <pitch>
          <step>G</step>
          <octave>3</octave>
        </pitch>
        <duration>960</duration>
        <tie type="start"/>
        <voice>1</voice>
        <type>half</type>
        <notations>
          <tied type="start"/>
        </notations>
      </note>
      <note>
        <pitch>
          <step>G</step>
          <octave>3</octave>
        </pitch>
        <duration>960</duration>
        <tie type="stop"/>
        <voice>1</voice>
        <type>half</type>
        <notations>
          <tied type="stop"/>
        </notations>
      </note>
      <note>
        <chord/>
        <pitch>
          <step>C</step>
          <octave>3</octave>
        </pitch>
        <duration>960</duration>
        <tie type="stop"/>
        <voice>1</voice>
        <type>half</type>
        <notations>
          <tied type="stop"/>
        </notations>
      </note>
      <note>
        <chord/>
        <pitch>
          <step>E</step>
          <octave>3</octave>
        </pitch>
        <duration>960</duration>
        <tie type="stop"/>
        <voice>1</voice>
        <type>half</type>
        <notations>
          <tied type="stop"/>
        </notations>
      </note>
      <direction placement="below">
        <direction-type>
          <pedal type="stop" line="yes"/>
        </direction-type>
      </direction>
      <note>
        <pitch>
          <step>A</step>
          <octave>3</octave>
        </pitch>
        <duration>480</duration>
        <voice>1</voice>
        <type>quarter</type>
        <notations>
          <slide type="start" line-type="wavy" number="1">l&apos;arco &lt;gliss.&gt;</slide>
        </notations>
      </note>
      <note>
        <pitch>
          <step>E</step>
          <octave>3</octave>
        </pitch>
        <duration>480</duration>
        <voice>1</voice>
        <type>quarter</type>
        <notations>
          <slide type="stop" number="1"/>
        </notations>
      </note>
      <direction placement="below">
        <direction-type>
          <dynamics>
            <p/>
          </dynamics>
        </direction-type>
        <offset>0</offset>
      </direction>
      <direction placement="below">
        <direction-type>
          <wedge type="crescendo"/>
        </direction-type>
        <offset>0</offset>
      </direction>
      <direction placement="below">
        <direction-type>
          <wedge type="stop"/>
        </direction-type>
        <offset>480</offset>
      </direction>
      <direction placement="below">
        <direction-type>
          <dynamics>
            <other-dynamics>0.45</other-dynamics>
          </dynamics>
        </direction-type>
        <offset>480</offset>
      </direction>
      <direction placement="below">
        <direction-type>
          <wedge type="crescendo"/>
        </direction-type>
        <offset>480</offset>
      </direction>
      <direction placement="below">
        <direction-type>
          <wedge type="stop"/>
        </direction-type>
        <offset>960</offset>
      </direction>
      <direction placement="below">
        <direction-type>
          <dynamics>
            <f/>
          </dynamics>
        </direction-type>
        <offset>960</offset>
      </direction>
      <note>
        <pitch>
          <step>C</step>
          <octave>3</octave>
        </pitch>
        <duration>960</duration>
        <voice>1</voice>
        <type>half</type>
      </note>
      <note>
        <pitch>
          <step>D</step>
          <octave>3</octave>
        </pitch>
        <duration>480</duration>
        <voice>1</voice>
        <type>quarter</type>
        <stem>none</stem>
        <notehead>x</notehead>
        <notations>
          <fermata/>
        </notations>
      </note>
      <note>
        <pitch>
          <step>E</step>
          <octave>3</octave>
        </pitch>
        <duration>480</duration>
        <voice>1</voice>
        <type size="cue">quarter</type>
        <notehead>diamond</notehead>
        <notations>
          <articulations>
            <tenuto/>
          </articulations>
          <fermata>square</fermata>
        </notations>
      </note>
)";

TEST(MusicXMLGoldenPartTest, APartWritesItsGoldenFragmentsAndEachValidates) {
    DrainedMainExecutor main;
    const std::vector<std::string> fragments = goldenFragments();
    const std::string text = joined(fragments);
    // Compares the joined text, so a difference in order between atoms shows up as well as one
    // within an atom.
    EXPECT_EQ(text, golden);

    std::vector<std::string> documents;
    // Each fragment gets a document of its own, so an atom has to be valid without its neighbours.
    // That works for a lone slur stop or wedge stop too: a schema checks elements, order and
    // values, not whether a stop has its start.
    for (const std::string& fragment : fragments) documents.push_back(musicXMLDocumentAround(fragment));
    const SchemaCheck check = validateMusicXML(documents);
    EXPECT_TRUE(check.valid()) << check.messages;
}

// Tests the check itself: if the validator accepted everything, the other tests' validations would
// prove nothing.
TEST(MusicXMLGoldenPartTest, TheSchemaCheckRefusesAZeroDuration) {
    // The capital D in the duration is a placeholder. It is found by its first occurrence, so no
    // other capital D may come before it; with D as the step, the pitch would be replaced instead.
    const std::string note = R"(      <note>
        <pitch>
          <step>C</step>
          <octave>4</octave>
        </pitch>
        <duration>D</duration>
        <voice>1</voice>
      </note>
)";
    std::string valid = note;
    valid.replace(valid.find('D'), 1, "1");
    std::string zero = note;
    zero.replace(zero.find('D'), 1, "0");
    // The counterpart to the refusal below. The two documents differ in a single digit, so the
    // zero must be what makes the difference.
    EXPECT_TRUE(validateMusicXML({musicXMLDocumentAround(valid)}).valid());
    const SchemaCheck refused = validateMusicXML({musicXMLDocumentAround(zero)});
    EXPECT_FALSE(refused.valid());
    // A refusal for some other reason would not do: the message has to name the duration.
    EXPECT_NE(refused.messages.find("duration"), std::string::npos) << refused.messages;
}

TEST(MusicXMLGoldenPartTest, TheFragmentsAreTheSameUnderAGermanLocale) {
    DrainedMainExecutor main;
    // Must be made before the locale changes, since it is the text that the later one is measured
    // against.
    const std::string plain = joined(goldenFragments());
    const GermanLocale german;
    // Without the locale the comparison below would pass and show nothing, so the test fails here
    // instead of going on.
    ASSERT_TRUE(german.active());
    char comma[16];
    // snprintf takes its decimal sign from the C locale, which makes it a direct probe of whether
    // the change took hold.
    std::snprintf(comma, sizeof comma, "%.1f", 0.5);
    ASSERT_STREQ(comma, "0,5");  // the locale really writes commas
    // Runs the whole path again, preparation and writing, so a number formatted by locale at
    // either step would show as a difference.
    EXPECT_EQ(joined(goldenFragments()), plain);
    // The three searches make sure that the compared text holds fractions at all; with whole
    // numbers alone it would be the same under both locales.
    EXPECT_NE(plain.find("<alter>0.5</alter>"), std::string::npos);
    EXPECT_NE(plain.find("<alter>-1.5</alter>"), std::string::npos);
    EXPECT_NE(plain.find("<other-dynamics>0.45</other-dynamics>"), std::string::npos);
    // Calls the number formatter directly while the German locale is still in force.
    EXPECT_EQ(musicXMLNumber(-1.25), "-1.25");
}

TEST(MusicXMLGoldenPartTest, TextsOfEveryByteAndBrokenUtf8StayXml) {
    std::vector<std::string> texts;
    // Built by count and character, so the zero byte stays a text of length one. The bytes from
    // 0x80 up are broken UTF-8 when they stand alone.
    for (int byte = 0; byte < 256; ++byte) texts.emplace_back(1, static_cast<char>(byte));
    // Twelve more texts, 268 in all. F4 90 80 80 would be U+110000, one past the last code point
    // of Unicode. The last text isn't broken: it holds the five characters that XML markup uses. A
    // zero byte can't be added here, since a C string would end at it.
    for (const char* broken : {"\xC0\xAF", "\xE0\x80\xAF", "\xF0\x80\x80\xAF",  // overlong
                               "\xE2\x82", "\xF0\x9F\x98", "a\xC3",             // cut short
                               "\xED\xA0\x80", "\xED\xBF\xBF",                  // surrogates
                               "\xEF\xBF\xBE", "\xEF\xBF\xBF",                  // U+FFFE, U+FFFF
                               "\xF4\x90\x80\x80", "<&>\"'"})
        texts.emplace_back(broken);
    // All the notes go into one measure of one document, so a single text that isn't mended or
    // escaped makes the whole document fail.
    std::string measure;
    for (const std::string& text : texts) {
        // Filled in by hand instead of by prepareAtoms, with only what a plain note needs, so that
        // the text is the one thing that differs from note to note.
        Atom atom;
        atom.kind = NoteAtom{Pitch::midi(60)};
        atom.rawDuration = NoteDuration::quarter;
        // Has to agree with the raw duration above: a quarter is 1.
        atom.soundingDuration = Fraction(1);
        // Uses the glissando kind, not the slide of the golden part, because GlissandoTexts
        // collects from elements of that name only. The text is the start's label, and no matching
        // stop is written.
        atom.glissando.glissandoStart = Glissando{GlissandoKind::glissando, GlissandoLineType::solid, text};
        musicXMLAtom(atom, {.divisions = 480}, measure);
    }
    const std::string document = musicXMLDocumentAround(measure);
    const SchemaCheck check = validateMusicXML({document});
    EXPECT_TRUE(check.valid()) << check.messages;

    // Our own reader's parser takes the document, and hands back every text
    // that needed no mending exactly as it was written (a carriage return
    // excepted: XML reads it as a line feed).
    GlissandoTexts read;
    // An empty optional means that the document was parsed to its end; otherwise it holds the
    // failure, whose description is printed below.
    const std::optional<XmlEventReader::Failure> failure = XmlEventReader(64).read(document, read);
    ASSERT_FALSE(failure) << failure->description;
    // Mended texts must keep their element as well: 268 written, 268 read. The loop below relies
    // on it, since it pairs the two lists by index.
    ASSERT_EQ(read.texts.size(), texts.size());
    // Picks out the texts that XML 1.0 can carry unchanged, so that only those are compared below.
    const auto keptAsWritten = [](const std::string& text) {
        if (!platform::isValidUtf8(text)) return false;
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and
        // count as control characters. Tab and line feed are the only characters below 0x20 that
        // pass; the others are not allowed in XML 1.0, apart from the carriage return, which is
        // read as a line feed.
        for (const char c : text)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') return false;
        // U+FFFE and U+FFFF are sound UTF-8 but no XML characters, so the first test lets them
        // through and this one has to turn them away.
        return text.find("\xEF\xBF\xBE") == std::string::npos && text.find("\xEF\xBF\xBF") == std::string::npos;
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Leaves 99 of the 268 texts to compare: the 96 single bytes from 0x20 to 0x7F, tab, line
        // feed and the text of markup characters. For the skipped ones it is enough that the
        // document stayed valid and that their elements were counted; how they were mended isn't
        // pinned down here.
        if (!keptAsWritten(texts[i])) continue;
        EXPECT_EQ(read.texts[i], texts[i]) << i;
    }
}

}  // namespace
}  // namespace fuzzmoor::test::mxl
