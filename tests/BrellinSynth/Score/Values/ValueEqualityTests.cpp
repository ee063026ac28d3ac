// Equality and hashing across the score values: the cases where values that
// denote the same thing must still differ, reals that are never equal, and
// equal values hashing alike.
#include "BrellinSynth/Score/Values/BeatPosition.h"
#include "BrellinSynth/Score/Values/Dynamic.h"
#include "BrellinSynth/Score/Values/Glissando.h"
#include "BrellinSynth/Score/Values/MeterMap.h"
#include "BrellinSynth/Score/Values/NotationMark.h"
#include "BrellinSynth/Score/Values/NoteDisplay.h"
#include "BrellinSynth/Score/Values/NoteDuration.h"
#include "BrellinSynth/Score/Values/Notehead.h"
#include "BrellinSynth/Score/Values/PageLayout.h"
#include "BrellinSynth/Score/Values/Pitch.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// NaN compares unequal even to itself, so two values built from it the same way must still differ.
// An equality that compared the stored bits would fail the rows that use it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

/// Two values and whether they must be equal; equal ones must hash alike.
struct Pair {
    // Printed when a check fails. All pairs go through the same assertions, so this is what tells
    // the rows apart.
    std::string name;
    // The comparison sits behind a std::function so that pairs of unrelated value types fit in one
    // vector. Nothing is compared until the loop in the test calls it.
    std::function<bool()> equal;
    // Asked only when expectEqual is true, because unequal values are free to share a hash.
    std::function<bool()> hashesAlike;
    bool expectEqual;
};

// Both values must have the same type T. It needs both an equality operator and a std::hash
// specialisation, even for a pair expected to differ, since both closures are compiled for each T.
template <class T>
Pair pair(std::string name, T a, T b, bool expectEqual) {
    // Each closure keeps its own copies of a and b, so the pair stays usable after the temporaries
    // passed in are gone.
    return {std::move(name), [a, b] { return a == b; }, [a, b] { return std::hash<T>()(a) == std::hash<T>()(b); },
            expectEqual};
}

TEST(ScoreValueEqualityTest, DistinguishesWhatThePartsDistinguishAndHashesEqualValuesAlike) {
    using L = PageLayout;
    // Rows expected to differ show that the form of a value counts: midi 60 and C4 name the same
    // key but stay apart. The rows with -0.0 and 0.0 are the strict ones for hashing, since the
    // two compare equal but have different bits, and a hash of the raw bits would tell them apart.
    // Fraction(2, 4) must equal a sixteenth, 1/4 of a beat, scaled by 2. The last row requires
    // that the order in which segments are given does not matter.
    const std::vector<Pair> pairs = {
        pair("fraction(1) and beats(1.0)", NoteDuration::fraction(Fraction(1)), NoteDuration::beats(1.0), false),
        pair("beats(NaN) and itself", NoteDuration::beats(nan), NoteDuration::beats(nan), false),
        pair("beats(-0.0) and beats(0.0)", NoteDuration::beats(-0.0), NoteDuration::beats(0.0), true),
        pair("2/4 and 1/2", NoteDuration::fraction(Fraction(2, 4)), NoteDuration::sixteenth.scaled(Fraction(2)), true),
        pair("E sharp 4 and F 4", Pitch::named(NoteName::eSharp, 4), Pitch::named(NoteName::fNatural, 4), false),
        pair("midi 60 and C4", Pitch::midi(60), Pitch::named(NoteName::cNatural, 4), false),
        pair("freq(NaN) and itself", Pitch::freq(nan), Pitch::freq(nan), false),
        pair("freq(-0.0) and freq(0.0)", Pitch::freq(-0.0), Pitch::freq(0.0), true),
        pair("C4 and C4", Pitch::named(NoteName::cNatural, 4), Pitch::named(NoteName::cNatural, 4), true),
        pair("raw(0.1) and ppp", Dynamic::raw(0.1), Dynamic::ppp, false),
        pair("raw(NaN) and itself", Dynamic::raw(nan), Dynamic::raw(nan), false),
        pair("raw(-0.0) and raw(0.0)", Dynamic::raw(-0.0), Dynamic::raw(0.0), true),
        pair("ppp and ppp", Dynamic::ppp, *Dynamic::fromMarking("ppp"), true),
        pair("custom 210 × 297 and A4", L::PageSize::custom(210, 297), L::PageSize::a4, false),
        pair("custom -0 and custom 0", L::PageSize::custom(-0.0, 1), L::PageSize::custom(0.0, 1), true),
        pair("fermatas of two shapes", NotationMark::fermata(FermataShape::angled), NotationMark::fermata(FermataShape::curlew),
             false),
        pair("fermatas of one shape", NotationMark::fermata(FermataShape::square), NotationMark::fermata(FermataShape::square),
             true),
        pair("accent and marcato", NotationMark::accent, NotationMark::marcato, false),
        pair("other(\"normal\") and normal", Notehead::other("normal"), Notehead::normal, false),
        pair("other texts", Notehead::other("do"), Notehead::other("re"), false),
        pair("glissando without and with an empty text", Glissando{GlissandoKind::slide, GlissandoLineType::wavy, std::nullopt},
             Glissando{GlissandoKind::slide, GlissandoLineType::wavy, ""}, false),
        pair("display with size normal and with none", NoteDisplay{.size = NoteSize::normal}, NoteDisplay{}, false),
        pair("display with an x head", NoteDisplay{.notehead = Notehead::x}, NoteDisplay{.notehead = Notehead::x}, true),
        pair("a beat and a bar beat", BeatPosition::beat(1.0), BeatPosition::barBeat(1, 1.0), false),
        pair("bar beats of two bars", BeatPosition::barBeat(1, 2.0), BeatPosition::barBeat(2, 2.0), false),
        pair("6/8 in two and in six", MeterMap(TimeSignature::sixEight()), MeterMap(TimeSignature::sixEightInSix()), false),
        pair("a map with and without a pickup", MeterMap(TimeSignature::fourFour(), Fraction(1)),
             MeterMap(TimeSignature::fourFour()), false),
        pair("maps given in two orders",
             MeterMap({MeterMap::Segment(3, TimeSignature::twoFour()), MeterMap::Segment(1, TimeSignature::twoTwo())}),
             MeterMap({MeterMap::Segment(1, TimeSignature::twoTwo()), MeterMap::Segment(3, TimeSignature::twoFour())}), true),
    };
    for (const Pair& p : pairs) {
        // A non-fatal expectation, so one failing row does not hide the rows after it.
        EXPECT_EQ(p.equal(), p.expectEqual) << p.name;
        if (p.expectEqual) {
            EXPECT_TRUE(p.hashesAlike()) << p.name;
        }
    }
}

}  // namespace
}  // namespace fuzzmoor::test
