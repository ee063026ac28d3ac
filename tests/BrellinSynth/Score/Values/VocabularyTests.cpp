// The notation vocabulary: dynamics with their amplitudes and velocities,
// articulations, and the written texts of every enumeration.
#include "BrellinSynth/Score/Values/Articulation.h"
#include "BrellinSynth/Score/Values/Clef.h"
#include "BrellinSynth/Score/Values/Dynamic.h"
#include "BrellinSynth/Score/Values/Glissando.h"
#include "BrellinSynth/Score/Values/NotationMark.h"
#include "BrellinSynth/Score/Values/NoteDisplay.h"
#include "BrellinSynth/Score/Values/Notehead.h"
#include "BrellinSynth/Score/Values/PedalKind.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Every ordered comparison with NaN is false, so what clamping does with it depends on how the
// clamp is written. The table below fixes the answer: full amplitude and velocity 127.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(DynamicTest, AmplitudesVelocitiesAndMarkings) {
    struct Case {
        Dynamic dynamic;
        // Compared with EXPECT_EQ and no tolerance, so amplitude() has to return the very double
        // written in the row.
        double amplitude;
        // The amplitude times 127, rounded to the nearest whole number: 0.35 gives 44.45 and so
        // 44, while 0.85 gives 107.95 and so 108.
        int velocity;
        // Empty for raw amplitudes. Even raw(0.5), which has the amplitude and velocity of mp,
        // reports no marking.
        std::optional<std::string_view> marking;
    };
    // The raw rows also fix the clamping to the range 0 to 1: 1.7 reads back as 1.0 and -0.3 as
    // 0.0. The velocity follows from the clamped value, so it stays within 0 to 127.
    const Case cases[] = {
        {Dynamic::ppp, 0.1, 13, "ppp"},
        {Dynamic::pp, 0.2, 25, "pp"},
        {Dynamic::p, 0.35, 44, "p"},
        {Dynamic::mp, 0.5, 64, "mp"},
        {Dynamic::mf, 0.6, 76, "mf"},
        {Dynamic::f, 0.75, 95, "f"},
        {Dynamic::ff, 0.85, 108, "ff"},
        {Dynamic::fff, 1.0, 127, "fff"},
        {Dynamic::niente, 0.0, 0, "n"},
        {Dynamic::raw(1.7), 1.0, 127, std::nullopt},
        {Dynamic::raw(-0.3), 0.0, 0, std::nullopt},
        {Dynamic::raw(0.5), 0.5, 64, std::nullopt},  // 63.5 rounds up
        {Dynamic::raw(0.3), 0.3, 38, std::nullopt},
        {Dynamic::raw(nan), 1.0, 127, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.velocity);
        EXPECT_EQ(c.dynamic.amplitude(), c.amplitude);
        EXPECT_EQ(c.dynamic.midiVelocity(), c.velocity);
        EXPECT_EQ(c.dynamic.marking(), c.marking);
        // Marked dynamics must survive the round trip from marking text back to an equal value.
        // Raw ones have no text to look up, and the optional must hold a value before it is
        // dereferenced.
        if (c.marking) {
            EXPECT_EQ(Dynamic::fromMarking(*c.marking), c.dynamic);
        }
    }
    EXPECT_EQ(Dynamic::pAmplitude, 0.35);
    EXPECT_EQ(Dynamic::ffAmplitude, 0.85);
    // The lookup takes exact texts only. Case matters, so PP is unknown although pp is known, and
    // niente is found under its marking n, not under its name. An unknown or empty text gives
    // nullopt and not a nearest match.
    for (const std::string_view text : {"sfz", "PP", "niente", "", "pppp"})
        EXPECT_EQ(Dynamic::fromMarking(text), std::nullopt) << text;
}

TEST(ArticulationTest, GateFactorsAndBoosts) {
    struct Case {
        Articulation articulation;
        double gate, boost;
    };
    // Length and loudness are separate effects. Staccato shortens the gate without a boost, accent
    // boosts without touching the gate, and marcato does both. Legato is the one row with a gate
    // above 1.
    const Case cases[] = {
        {Articulation::normal, 1.0, 0.0},    {Articulation::staccato, 0.5, 0.0}, {Articulation::staccatissimo, 0.25, 0.0},
        {Articulation::legato, 1.05, 0.0},   {Articulation::tenuto, 1.0, 0.0},   {Articulation::accent, 1.0, 0.15},
        {Articulation::marcato, 0.85, 0.25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.articulation.gateFactor(), c.gate) << c.gate;
        EXPECT_EQ(c.articulation.amplitudeBoost(), c.boost) << c.gate;
    }
}

TEST(NotationVocabularyTest, EveryEnumerationWritesItsText) {
    struct Case {
        // Optional on both sides, so that functions returning a text and functions that may return
        // nothing fit in one table. An expected nullopt means that there is no text to write.
        std::optional<std::string_view> actual, expected;
    };
    const Notehead doHead = Notehead::other("do");  // outlives the view of its text
    // Normal is not treated alike everywhere: the normal fermata shape and the normal note size
    // give no text, but the normal notehead gives its name. The hidden notehead is written as
    // none, which is a real text and not an absent one.
    const Case cases[] = {
        {FermataShape::normal.musicXMLText(), std::nullopt},
        {FermataShape::angled.musicXMLText(), "angled"},
        {FermataShape::square.musicXMLText(), "square"},
        {FermataShape::doubleAngled.musicXMLText(), "double-angled"},
        {FermataShape::doubleSquare.musicXMLText(), "double-square"},
        {FermataShape::doubleDot.musicXMLText(), "double-dot"},
        {FermataShape::halfCurve.musicXMLText(), "half-curve"},
        {FermataShape::curlew.musicXMLText(), "curlew"},
        {GlissandoKind::glissando.musicXMLElementName(), "glissando"},
        {GlissandoKind::slide.musicXMLElementName(), "slide"},
        {GlissandoLineType::solid.musicXMLLineType(), "solid"},
        {GlissandoLineType::dashed.musicXMLLineType(), "dashed"},
        {GlissandoLineType::dotted.musicXMLLineType(), "dotted"},
        {GlissandoLineType::wavy.musicXMLLineType(), "wavy"},
        {doHead.musicXMLName(), "do"},
        {Notehead::normal.musicXMLName(), "normal"},
        {Notehead::x.musicXMLName(), "x"},
        {Notehead::diamond.musicXMLName(), "diamond"},
        {Notehead::triangle.musicXMLName(), "triangle"},
        {Notehead::slash.musicXMLName(), "slash"},
        {Notehead::cross.musicXMLName(), "cross"},
        {Notehead::circleX.musicXMLName(), "circle-x"},
        {Notehead::square.musicXMLName(), "square"},
        {Notehead::hidden.musicXMLName(), "none"},
        {NoteSize::cue.musicXMLSize(), "cue"},
        {NoteSize::normal.musicXMLSize(), std::nullopt},
        {NoteSize::large.musicXMLSize(), "large"},
        {PedalKind::start.musicXMLType(), "start"},
        {PedalKind::stop.musicXMLType(), "stop"},
    };
    // The row number, counted from 0, labels a failure because the actual value may be empty and
    // the texts do not name their enumeration.
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].actual, cases[i].expected) << "row " << i;

    using C = Clef::MusicXMLClef;
    struct ClefCase {
        Clef clef;
        C written;
    };
    // The parts are the sign, the staff line and the octave change. Treble8vb differs from treble
    // only in its octave change of -1, percussion has a sign alone, and automatic is written just
    // as treble is.
    const ClefCase clefs[] = {
        {Clef::treble, C{"G", 2, std::nullopt}},
        {Clef::bass, C{"F", 4, std::nullopt}},
        {Clef::alto, C{"C", 3, std::nullopt}},
        {Clef::tenor, C{"C", 4, std::nullopt}},
        {Clef::treble8vb, C{"G", 2, -1}},
        {Clef::percussion, C{"percussion", std::nullopt, std::nullopt}},
        {Clef::automatic, C{"G", 2, std::nullopt}},
    };
    for (const ClefCase& c : clefs) EXPECT_EQ(c.clef.musicXMLClef(), c.written) << c.written.sign;
}

TEST(NotationVocabularyTest, DisplayChangesAndTheAutomaticClef) {
    EXPECT_FALSE(NoteDisplay{}.hasVisibleChange());
    // An explicit normal size counts as no change, just like an absent one, although the two
    // displays are not equal as values.
    EXPECT_FALSE((NoteDisplay{.size = NoteSize::normal}).hasVisibleChange());
    EXPECT_TRUE((NoteDisplay{.size = NoteSize::cue}).hasVisibleChange());
    // Unlike the size, a notehead counts as a change as soon as it is set, even to normal.
    EXPECT_TRUE((NoteDisplay{.notehead = Notehead::normal}).hasVisibleChange());
    EXPECT_TRUE((NoteDisplay{.hideStem = true}).hasVisibleChange());
    EXPECT_TRUE((NoteDisplay{.hideBeam = true}).hasVisibleChange());

    EXPECT_EQ(Clef::autoBassThreshold, 57);
    // The threshold itself is not bass: 56 lies below 57 and prefers it, 57 does not. Without a
    // pitch there is no preference for bass.
    EXPECT_TRUE(Clef::prefersBass(56));
    EXPECT_FALSE(Clef::prefersBass(57));
    EXPECT_FALSE(Clef::prefersBass(std::nullopt));
}

}  // namespace
}  // namespace fuzzmoor::test
