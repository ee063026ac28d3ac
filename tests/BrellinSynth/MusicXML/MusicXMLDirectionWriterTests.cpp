// The direction writer's exact lines: dynamics, raw values, wedges, dynamic
// curves and pedals.
#include "BrellinSynth/MusicXML/MusicXMLDirectionWriter.h"
#include "tests/BrellinSynth/MusicXML/MusicXMLAtomTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace fuzzmoor::test::mxl {
namespace {

/// A framed direction around content lines (already indented), with an
/// optional trailing line at indent 8.
std::string direction(const std::string& content, const std::string& tail = "") {
    // The frame brings indents of 6 and 8, and the tail gets its 8 spaces and newline here, while
    // content must arrive with its own indent of 10 and a closing newline. The tests compare whole
    // strings, so an empty tail has to add no line at all, not a blank one.
    return "      <direction placement=\"below\">\n        <direction-type>\n" + content +
           "        </direction-type>\n" + (tail.empty() ? "" : "        " + tail + "\n") + "      </direction>\n";
}
// The mark is the whole child element, brackets included, so named marks and raw values share this
// helper.
std::string dynamics(const std::string& mark) {
    return "          <dynamics>\n            " + mark + "\n          </dynamics>\n";
}
// Counts in divisions and may be negative: the curve test expects -240.
std::string offset(int divisions) { return "<offset>" + std::to_string(divisions) + "</offset>"; }
// The attributes are pasted in verbatim, which lets a caller add niente after the type.
std::string wedge(const std::string& attributes) { return "          <wedge " + attributes + "/>\n"; }

// Named dynamics get an element of their own. A raw level is written as a decimal number that
// keeps a fractional digit, so 1.0 does not shrink to 1, and a level that is not finite becomes
// 0.0.
TEST(MusicXMLDirectionWriterTest, DynamicsNamedAndRaw) {
    struct Case {
        Dynamic dynamic;
        const char* mark;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {Dynamic::ppp, "<ppp/>"},
        {Dynamic::mf, "<mf/>"},
        {Dynamic::fff, "<fff/>"},
        {Dynamic::niente, "<n/>"},
        {Dynamic::raw(0.45), "<other-dynamics>0.45</other-dynamics>"},
        {Dynamic::raw(1.0), "<other-dynamics>1.0</other-dynamics>"},
        {Dynamic::raw(0.0), "<other-dynamics>0.0</other-dynamics>"},
        {Dynamic::raw(1.5), "<other-dynamics>1.5</other-dynamics>"},  // written as given, not clamped
        {Dynamic::raw(std::nan("")), "<other-dynamics>0.0</other-dynamics>"},
        {Dynamic::raw(-inf), "<other-dynamics>0.0</other-dynamics>"},
    };
    for (const Case& c : cases) {
        std::string out;
        // The string is fresh for each case, so the comparison covers exactly one direction.
        musicXMLDynamicDirection(c.dynamic, 12, out);
        EXPECT_EQ(out, direction(dynamics(c.mark), offset(12))) << c.mark;
    }
    std::string unplaced;
    // Without an offset the line is left out altogether. That differs from an offset of 0, which
    // the curves below do write.
    musicXMLDynamicDirection(Dynamic::p, std::nullopt, unplaced);
    EXPECT_EQ(unplaced, direction(dynamics("<p/>")));
}

TEST(MusicXMLDirectionWriterTest, WedgesAndPedals) {
    // Three calls share one string, so the expectation also holds the writers to appending and
    // leaving earlier output alone.
    std::string out;
    musicXMLWedgeDirection(WedgeKind::crescendo, out);
    musicXMLWedgeDirection(WedgeKind::diminuendo, out);
    musicXMLWedgeStopDirection(std::nullopt, out);
    EXPECT_EQ(out, direction(wedge(R"(type="crescendo")")) + direction(wedge(R"(type="diminuendo")")) +
                       direction(wedge(R"(type="stop")")));

    std::string line;
    // This call writes the bare wedge line without the direction frame. The extra attributes are
    // raw text that has to begin with its own space, since nothing is put between them and the
    // type.
    musicXMLWedgeLine("crescendo", R"( niente="yes")", line);
    EXPECT_EQ(line, R"(          <wedge type="crescendo" niente="yes"/>
)");

    std::string pedals;
    // The number is the staff, written after the direction type. The second call passes none and
    // gets no staff line.
    musicXMLPedalDirection(PedalKind::stop, 2, pedals);
    musicXMLPedalDirection(PedalKind::start, std::nullopt, pedals);
    EXPECT_EQ(pedals, R"(      <direction placement="below">
        <direction-type>
          <pedal type="stop" line="yes"/>
        </direction-type>
        <staff>2</staff>
      </direction>
      <direction placement="below">
        <direction-type>
          <pedal type="start" line="yes"/>
        </direction-type>
      </direction>
)");
}

TEST(MusicXMLDirectionWriterTest, DynamicCurvesWriteChangesAndWedgesAtOffsets) {
    // An offset is position times duration times 480, with the duration in quarters: position 0.5
    // of a note of 2 quarters lands at 0.5 * 2 * 480 = 480. At a shared offset the order is fixed:
    // the stop of the old wedge, the new dynamic, then the start of the next wedge.
    const auto curve = [](std::vector<DynamicPoint> points, Fraction duration) {
        std::string out;
        musicXMLDynamicCurve(points, duration, 480, out);
        return out;
    };
    const std::string crescendo = wedge(R"(type="crescendo")");
    const std::string diminuendo = wedge(R"(type="diminuendo")");
    const std::string stop = wedge(R"(type="stop")");

    // No points give no output, not an empty direction.
    EXPECT_EQ(curve({}, Fraction(1)), "");
    // Rising on a quarter note.
    EXPECT_EQ(curve({{0.0, Dynamic::p}, {1.0, Dynamic::f}}, Fraction(1)),
              direction(dynamics("<p/>"), offset(0)) + direction(crescendo, offset(0)) + direction(stop, offset(480)) +
                  direction(dynamics("<f/>"), offset(480)));
    // From and to nothing: the attribute on the side that is niente.
    EXPECT_EQ(curve({{0.0, Dynamic::niente}, {0.5, Dynamic::mf}, {1.0, Dynamic::niente}}, Fraction(2)),
              direction(dynamics("<n/>"), offset(0)) + direction(wedge(R"(type="crescendo" niente="yes")"), offset(0)) +
                  direction(stop, offset(480)) + direction(dynamics("<mf/>"), offset(480)) +
                  direction(wedge(R"(type="diminuendo" niente="yes")"), offset(480)) + direction(stop, offset(960)) +
                  direction(dynamics("<n/>"), offset(960)));
    // An unchanged dynamic writes neither a direction nor a wedge.
    EXPECT_EQ(curve({{0.0, Dynamic::mf}, {0.5, Dynamic::mf}, {1.0, Dynamic::p}}, Fraction(1)),
              direction(dynamics("<mf/>"), offset(0)) + direction(diminuendo, offset(240)) +
                  direction(stop, offset(480)) + direction(dynamics("<p/>"), offset(480)));
    // Different values of equal loudness: both written, no wedge.
    EXPECT_EQ(curve({{0.0, Dynamic::mf}, {1.0, Dynamic::raw(0.6)}}, Fraction(1)),
              direction(dynamics("<mf/>"), offset(0)) +
                  direction(dynamics("<other-dynamics>0.6</other-dynamics>"), offset(480)));
    // A length that rounds to no division spans one; positions outside the
    // note are not clamped; a third keeps its exact offset.
    EXPECT_EQ(curve({{0.0, Dynamic::p}, {1.0, Dynamic::raw(0.45)}}, Fraction(1, 2000)),
              direction(dynamics("<p/>"), offset(0)) + direction(crescendo, offset(0)) + direction(stop, offset(1)) +
                  direction(dynamics("<other-dynamics>0.45</other-dynamics>"), offset(1)));
    // Position -0.5 gives -240. The second point repeats f, so it adds neither a dynamic nor a
    // wedge, and its offset never shows.
    EXPECT_EQ(curve({{-0.5, Dynamic::f}, {1.5, Dynamic::f}}, Fraction(1)), direction(dynamics("<f/>"), offset(-240)));
    // A third of 480 is 160. A single point writes its dynamic and has no neighbour to draw a
    // wedge to.
    EXPECT_EQ(curve({{1.0 / 3.0, Dynamic::ff}}, Fraction(1)), direction(dynamics("<ff/>"), offset(160)));
}

}  // namespace
}  // namespace fuzzmoor::test::mxl
