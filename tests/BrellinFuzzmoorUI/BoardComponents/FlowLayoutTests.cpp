// The flow layout: its row breaking in a table, then the layout placing real
// widgets in a window, its heightForWidth agreeing with where it put them.
#include "BrellinFuzzmoorUI/BoardComponents/FlowLayout.h"
#include "BrellinFuzzmoorUI/BoardComponents/FlowRows.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/BrellinFuzzmoorUI/BoardComponents/HostedView.h"
#include "tests/support/ui/UiTest.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::ui {
namespace {

using Widths = std::vector<double>;
using Rows = std::vector<Widths>;

struct RowCase {
    std::string name;
    Widths widths;
    double limit;
    Rows rows;
    FlowSize size;
};

Rows widthsOf(const std::vector<FlowRow>& rows) {
    Rows out;
    for (const FlowRow& row : rows) {
        out.emplace_back();
        for (const FlowItem& item : row.items) out.back().push_back(item.size.width);
    }
    return out;
}

TEST(FlowRowsTest, BreaksOnlyWhenARowWouldBeStrictlyWider) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<RowCase> cases = {
        {"no children", {}, 100, {}, {0, 0}},
        {"45 + 10 + 45 fills 100 exactly", {45, 45, 10}, 100, {{45, 45}, {10}}, {100, 20 + 10 + 20}},
        {"a wide child stands alone", {300}, 100, {{300}}, {300, 20}},
        {"a wide first child, then a narrow one", {150, 20}, 100, {{150}, {20}}, {150, 50}},
        {"a narrow child, then a wide one, then narrow", {20, 150, 20}, 100, {{20}, {150}, {20}}, {150, 80}},
        {"no limit breaks at 1200", {600, 590, 1}, flowWidthLimit(std::nullopt), {{600, 590}, {1}}, {1200, 50}},
        {"0 breaks at 1200", {600, 590, 1}, flowWidthLimit(0.0), {{600, 590}, {1}}, {1200, 50}},
        {"-5 breaks at 1200", {600, 590, 1}, flowWidthLimit(-5.0), {{600, 590}, {1}}, {1200, 50}},
        {"infinity breaks at 1200", {600, 590, 1}, flowWidthLimit(inf), {{600, 590}, {1}}, {1200, 50}},
        {"NaN breaks at 1200", {600, 590, 1}, flowWidthLimit(nan), {{600, 590}, {1}}, {1200, 50}},
        {"a finite proposal is the limit", {600, 590, 1}, flowWidthLimit(700.0), {{600}, {590, 1}}, {601, 50}},
    };
    for (const RowCase& c : cases) {
        std::vector<FlowSize> children;
        for (double w : c.widths) children.push_back({w, 20});
        const auto rows = flowRows(children, c.limit, 10);
        EXPECT_EQ(widthsOf(rows), c.rows) << c.name;
        EXPECT_EQ(flowSize(rows, 10), c.size) << c.name;
    }
}

/// A box of a fixed size in a colour of its own, so the picture shows where it went.
QWidget* box(QWidget* parent, int width, int height, QColor colour) {
    auto* widget = new QWidget(parent);
    widget->setFixedSize(width, height);
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    return widget;
}

/// Boxes of `sizes` in a flow layout with 8 of margin on every side.
class FlowBoxes : public QWidget {
public:
    FlowBoxes(int horizontalSpacing, int verticalSpacing, const std::vector<QSize>& sizes) {
        flow = new FlowLayout(horizontalSpacing, verticalSpacing, this);
        flow->setContentsMargins(8, 8, 8, 8);
        const std::vector<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            boxes.push_back(box(this, sizes[i].width(), sizes[i].height(), colours[i % colours.size()]));
            flow->addWidget(boxes.back());
        }
    }
    FlowLayout* flow;
    std::vector<QWidget*> boxes;
};

class FlowLayoutTest : public test::UiTest {};

TEST_F(FlowLayoutTest, PlacesChildrenTopAlignedInRowsAndReportsTheirHeight) {
    const test::HostedView<FlowBoxes> view({120, 200}, [] {
        return new FlowBoxes(10, 6, {{45, 10}, {49, 30}, {70, 20}, {104, 12}});
    });
    FlowLayout* layout = view->flow;
    const std::vector<QWidget*>& boxes = view->boxes;
    const QImage picture = grab(*view, "flow");

    // 8 + 45 + 10 + 49 = 112 fits the 104 inside the margins exactly; 70 breaks.
    EXPECT_EQ(boxes[0]->geometry(), QRect(8, 8, 45, 10));
    EXPECT_EQ(boxes[1]->geometry(), QRect(63, 8, 49, 30));
    EXPECT_EQ(boxes[2]->geometry(), QRect(8, 8 + 30 + 6, 70, 20));
    EXPECT_EQ(boxes[3]->geometry(), QRect(8, 44 + 20 + 6, 104, 12));
    EXPECT_EQ(layout->heightForWidth(120), 8 + 30 + 6 + 20 + 6 + 12 + 8);
    EXPECT_EQ(layout->heightForWidth(120), boxes[3]->geometry().bottom() + 1 + 8);
    // The short red box leaves its row's lower part empty.
    EXPECT_TRUE(test::pixelNear(picture, 20, 12, Qt::red));
    EXPECT_FALSE(test::pixelNear(picture, 20, 30, Qt::red));

    // Wider: three fit one row, the fourth breaks (45 + 49 + 70 + 104 and the gaps exceed 224).
    EXPECT_EQ(layout->heightForWidth(240), 8 + 30 + 6 + 12 + 8);
    // The ideal size lays every child in one row.
    EXPECT_EQ(layout->sizeHint(), QSize(8 + 45 + 10 + 49 + 10 + 70 + 10 + 104 + 8, 8 + 30 + 8));
    EXPECT_EQ(layout->minimumSize(), QSize(8 + 104 + 8, 8 + 30 + 8));
}

TEST_F(FlowLayoutTest, HiddenChildrenTakeNoPlace) {
    const test::HostedView<FlowBoxes> view({120, 60}, [] { return new FlowBoxes(10, 10, {{40, 20}, {40, 20}, {40, 20}}); });
    view->boxes[1]->hide();
    processEvents();
    EXPECT_EQ(view->boxes[2]->geometry(), QRect(8 + 40 + 10, 8, 40, 20));
    grab(*view, "hidden");
}

}  // namespace
}  // namespace fuzzmoor::ui
