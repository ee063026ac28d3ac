// The node tree view on an engine's mirror: what opens at first, the two
// buttons, clicks on rows, the indent probed in the picture, and expansion
// kept across the snapshots the mirror publishes.
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinUI/BrellinNodeTreeView.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>
#include <QtTest/QTest>

#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace brellin::ui;
using brellin::Group;
using brellin::NodePosition;

// Adds nothing to its base. The tree labels its row with the type's name, so renaming this type
// breaks the tests that look for "Voice".
struct Voice : brellin::Synthesizer {};

// Builds groups and synths on the rig's engine, opens a view on them and reads the result back as
// a flat list of visible rows. A node under a closed group has no row, so the row count and the
// names together tell what is open.
class NodeTreeViewTest : public UiTest {
protected:
    // Lists the visible rows from top to bottom, so one comparison checks order, nesting and what
    // is hidden.
    std::vector<std::string> names(const BrellinNodeTreeView& view) {
        std::vector<std::string> all;
        for (int i = 0; i < view.rowCount(); ++i) all.push_back(view.row(i).name.toStdString());
        return all;
    }
    // Gives the first visible match, or -1 when there is none, which includes a node hidden under
    // a closed group. With two equal names the upper one wins.
    int rowNamed(const BrellinNodeTreeView& view, const QString& name) {
        for (int i = 0; i < view.rowCount(); ++i)
            if (view.row(i).name == name) return i;
        return -1;
    }
    // rowRect and x are in the view's coordinates, but the event goes to the widget inside the
    // scroll area. mapFrom translates between them, so the click still hits the row when the
    // content is offset or scrolled.
    void click(BrellinNodeTreeView& view, int row, int x) {
        QTest::mouseClick(view.scrollArea()->widget(), Qt::LeftButton, {},
                          view.scrollArea()->widget()->mapFrom(&view, QPoint(x, view.rowRect(row).center().y())));
    }

    // Made afresh for each test. The views are locals of the test bodies, so they are destroyed
    // before the engine they watch.
    EngineRig rig;
};

TEST_F(NodeTreeViewTest, AFreshEngineShowsRootOverMainBothOpen) {
    BrellinNodeTreeView view(rig.engine);
    show(view, {420, 300});
    ASSERT_EQ(view.rowCount(), 2);
    const auto root = view.row(0);
    const auto main = view.row(1);
    EXPECT_EQ(root.name, "rootGroup");
    EXPECT_EQ(root.count, "(1)");
    EXPECT_EQ(main.name, "mainGroup");
    EXPECT_EQ(main.count, "(0)");
    EXPECT_EQ(main.depth, 1);
    EXPECT_TRUE(root.isExpanded && main.isExpanded && root.isContainer && main.isContainer);
    EXPECT_TRUE(main.tag.startsWith('#'));
    // The # and four characters after it.
    EXPECT_EQ(main.tag.size(), 5);
    grab(view, "fresh");

    QTest::mouseClick(view.collapseAllButton(), Qt::LeftButton);
    // Root closes as well, so its own row is all that remains.
    ASSERT_EQ(view.rowCount(), 1);
    EXPECT_FALSE(view.row(0).isExpanded);
    grab(view, "collapsed");

    // A new appearance with nothing open opens the top two levels again.
    view.hide();
    view.show();
    EXPECT_EQ(view.rowCount(), 2);
}

TEST_F(NodeTreeViewTest, ExpandAllOpensWhatIsThereAndALaterGroupStartsClosed) {
    auto outer = std::make_shared<Group>("outer");
    auto inner = std::make_shared<Group>("inner");
    rig.engine->add(outer);
    // outer has to be in the engine before it can serve as a position, so the tree is built from
    // the outside in.
    rig.engine->add(inner, NodePosition::head(outer));
    rig.engine->add(std::make_shared<Voice>(), NodePosition::head(inner));
    BrellinNodeTreeView view(rig.engine);
    show(view, {420, 300});
    // Root and main start open, which makes outer visible at depth 2 but leaves it closed, with
    // inner and the synth hidden.
    EXPECT_EQ(names(view), (std::vector<std::string>{"rootGroup", "mainGroup", "Group (\"outer\")"}));
    EXPECT_FALSE(view.row(2).isExpanded);

    QTest::mouseClick(view.expandAllButton(), Qt::LeftButton);
    EXPECT_EQ(names(view),
              (std::vector<std::string>{"rootGroup", "mainGroup", "Group (\"outer\")", "Group (\"inner\")", "Voice"}));
    const auto synth = view.row(4);
    EXPECT_EQ(synth.depth, 4);
    EXPECT_FALSE(synth.isContainer);
    EXPECT_TRUE(synth.count.isEmpty());

    rig.engine->add(std::make_shared<Group>("later"), NodePosition::tail(inner));
    rig.main.pump();  // the mirror's snapshot reaches the view on the main thread
    const int later = rowNamed(view, "Group (\"later\")");
    // inner's children follow it in node order: the synth at its head is row 4, the new tail row
    // 5. The group is closed although everything was expanded before, because expanding acts on
    // the nodes present at the time.
    ASSERT_EQ(later, 5) << "after the synth, inside the open inner group";
    EXPECT_FALSE(view.row(later).isExpanded);
    EXPECT_EQ(view.row(later).count, "(0)");
    EXPECT_TRUE(view.row(3).isExpanded) << "the snapshot keeps what was open";
}

TEST_F(NodeTreeViewTest, ASynthAtDepthThreeStartsItsDotFortyTwoPixelsIn) {
    auto group = std::make_shared<Group>("pad");
    rig.engine->add(group);
    rig.engine->add(std::make_shared<Voice>(), NodePosition::head(group));
    BrellinNodeTreeView view(rig.engine);
    show(view, {420, 300});
    view.expandAll();
    const int row = rowNamed(view, "Voice");
    ASSERT_EQ(view.row(row).depth, 3);
    const QImage picture = grab(view, "depth-three");
    const QRect rect = view.rowRect(row);
    // The dot is the only tertiary mark left of the name; find its first column.
    int first = -1;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        // The crop ends 60 pixels into the row, which keeps marks further right out of the search.
        // It keeps the full height, so y means the same row in the crop as in the picture.
        const auto span = horizontalSpan(picture.copy(0, 0, rect.left() + 60, picture.height()), y,
                                         near(KitColors::tertiary(), 24));
        // The smallest start over all pixel rows is kept, because a round dot begins further right
        // at its top and bottom than at its middle.
        if (span && (first < 0 || span->first < first)) first = span->first;
    }
    EXPECT_NEAR(first, rect.left() + 42, 1) << "3 x 14 points of indent";
}

TEST_F(NodeTreeViewTest, AClickOnAContainerRowTogglesItAndOnASynthDoesNothing) {
    auto pad = std::make_shared<Group>("pad");
    auto sub = std::make_shared<Group>("sub");
    rig.engine->add(pad);
    rig.engine->add(sub, NodePosition::head(pad));
    rig.engine->add(std::make_shared<Voice>(), NodePosition::head(sub));
    // Expanded, the rows are root, main, pad, sub, the synth in sub and this one: six in all, with
    // this synth at index 5.
    rig.engine->add(std::make_shared<Voice>(), NodePosition::tail(pad));
    BrellinNodeTreeView view(rig.engine);
    show(view, {420, 300});
    view.expandAll();
    ASSERT_EQ(view.rowCount(), 6);

    // A fixed index, because rowNamed would find the other synth, in row 4, first.
    const int voice = 5;
    ASSERT_EQ(view.row(voice).name, "Voice");
    click(view, voice, 300);
    EXPECT_EQ(view.rowCount(), 6) << "a synth's row does nothing";

    // Far right of the name, not on the chevron: the whole row answers.
    click(view, 2, 380);
    EXPECT_EQ(names(view), (std::vector<std::string>{"rootGroup", "mainGroup", "Group (\"pad\")"}));
    EXPECT_FALSE(view.row(2).isExpanded);
    click(view, 2, 380);
    EXPECT_EQ(view.rowCount(), 6) << "its children come back with their own expansion";
    // sub was open when pad closed over it, and is open again without a click of its own.
    EXPECT_TRUE(view.row(3).isExpanded);
}

}  // namespace
}  // namespace fuzzmoor::test
