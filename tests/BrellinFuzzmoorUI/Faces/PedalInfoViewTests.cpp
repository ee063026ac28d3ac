// The information sheet of a pedal: its title, summary and rows as shown,
// and the bare sheet of a pedal with nothing to say.
#include "BrellinFuzzmoorUI/Faces/PedalInfoView.h"
#include "tests/BrellinFuzzmoorUI/Faces/FaceTestPedals.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest/QTest>

#include <memory>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

// Adds nothing to UiTest beyond a suite name for the sheet's tests.
class PedalInfoViewTest : public UiTest {};

TEST_F(PedalInfoViewTest, ShowsTheSummaryOverTheControlsWithTheirRangesAndPositions) {
    // Asks for every kind of control at once. The four rows expected below come from two knobs,
    // one slider and one switch; the selector is there to prove that it adds none.
    const auto pedal = std::make_shared<ShapedTestPedal>(ShapedTestPedal::Shape{
        .knobs = 2,
        .switches = 1,
        .sliders = 1,
        .selectors = 1,
        .summary = "Shapes the test signal in ways a long sentence describes at length, so that it wraps.",
        .switchOptions = {"A", "B", "C"}});
    QWidget window;
    window.resize(600, 700);
    // The window owns the sheet as its Qt parent, so the raw pointer needs no delete. The sheet's
    // height is also measured against this window.
    auto* sheet = new PedalInfoView(pedal, &window);
    show(window, {600, 700});
    sheet->open();
    processEvents();
    grab(*sheet, "sheet");

    EXPECT_EQ(sheet->windowTitle(), "Test Shaped");
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The window was shown 700 high, and 700 / 2 = 350.
    EXPECT_EQ(sheet->height(), 350) << "half its window";
    // An assertion that stops the test, because the next lines dereference the summary.
    ASSERT_NE(sheet->summary(), nullptr);
    EXPECT_TRUE(sheet->summary()->wordWrap());
    // QColor keeps alpha as an integer, so 0.85 comes back only approximately and needs the
    // tolerance.
    EXPECT_NEAR(sheet->summary()->palette().color(QPalette::WindowText).alphaF(), 0.85, 1e-3);
    ASSERT_NE(sheet->header(), nullptr);
    EXPECT_EQ(sheet->header()->text(), "CONTROLS");
    // Rows run knobs, slider, switch: F1 comes before S1 although the shape names its switches
    // first.
    const char* labels[] = {"K1", "K2", "F1", "S1"};
    // A continuous control shows its range, a switch its options joined by slashes. The dash is
    // outside ASCII, hence the decoding with fromUtf8 in the loop.
    const char* values[] = {"0 \u2013 1", "0 \u2013 1", "0 \u2013 1", "A / B / C"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sheet->rowLabel(i)->text(), labels[i]);
        EXPECT_EQ(sheet->rowValue(i)->text(), QString::fromUtf8(values[i]));
        EXPECT_EQ(sheet->rowLabel(i)->width(), PedalInfoView::labelWidth);
        EXPECT_LT(sheet->rowLabel(i)->geometry().right(), sheet->rowValue(i)->geometry().left());
    }
    // Index 4 is one past the last row, and asking for it yields null rather than failing.
    EXPECT_EQ(sheet->rowLabel(4), nullptr) << "no selector row";
    EXPECT_EQ(sheet->scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    processEvents();
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(PedalInfoViewTest, APedalWithNothingToSayShowsOnlyItsTitleAndDone) {
    // Two selectors and no summary: since selectors get no rows, the header over the rows goes
    // too.
    auto* sheet = new PedalInfoView(std::make_shared<ShapedTestPedal>(ShapedTestPedal::Shape{.selectors = 2}));
    sheet->open();
    processEvents();
    grab(*sheet, "bare");
    EXPECT_EQ(sheet->summary(), nullptr);
    EXPECT_EQ(sheet->header(), nullptr);
    EXPECT_EQ(sheet->rowLabel(0), nullptr);
    EXPECT_EQ(sheet->doneButton()->text(), "Done");
    sheet->close();
}

}  // namespace
}  // namespace fuzzmoor::test
