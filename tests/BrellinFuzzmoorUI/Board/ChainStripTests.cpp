// The pre- and post-board strips on a session rig: the empty form's button,
// the filled form's rows in each chain's order with a face per pedal and its
// remove button, and the strip following the live chain through edits and
// rebuilds.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/Board/ChainStrip.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest/QTest>

#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

// Shows the strip of one chain on a live session and checks its two forms: a single button while
// the chain is empty, and rows with a face per pedal once it isn't. strip() builds the widget with
// callbacks that merely count or note clicks, so a click never edits the chain. Edits go through
// append() or the session, and settle() carries them to the strip before its widgets are read. The
// adds and removed fields collect the clicks and are reset where a loop uses them again.
class ChainStripTest : public UiTest {
protected:
    std::unique_ptr<ChainStrip> strip(BoardChain chain) {
        auto made = std::make_unique<ChainStrip>(ChainStrip::Inputs{
            .fuzzmoor = rig.fuzzmoor,
            .chain = chain,
            .context = {},
            .onAdd = [this] { ++adds; },
            .onRemove = [this](int position) { removed.push_back(position); }});
        show(*made, {900, 260});
        return made;
    }
    void append(BoardChain chain, const char* type) {
        if (chain == BoardChain::preBoard)
            rig.fuzzmoor->appendPrePedal(PedalType(type));
        else
            rig.fuzzmoor->appendPostPedal(PedalType(type));
    }
    // Reads the chain from the session anew on each call, so that faces are compared with the
    // pedals there now and not with an earlier copy.
    std::vector<std::shared_ptr<Pedal>> pedals(BoardChain chain) const {
        return chain == BoardChain::preBoard ? rig.fuzzmoor->preBoardPedals() : rig.fuzzmoor->postBoardPedals();
    }
    void settle() {
        // Drained before Qt's events are processed, because the update that the drain runs can
        // leave layout and paint work for the event loop.
        rig.main().drain();
        processEvents();
    }
    /// The top of a row of the strip, in the strip's coordinates.
    static int topOf(const QWidget* row, const ChainStrip& in) { return row->mapTo(&in, QPoint(0, 0)).y(); }

    SessionRig rig;
    int adds = 0;
    std::vector<int> removed;
};

TEST_F(ChainStripTest, EmptyItIsOneGrayButtonThatOpensTheSheetForItsChain) {
    // Both chains go through the same checks; the table holds what differs, namely the texts.
    const struct {
        BoardChain chain;
        const char* title;
        const char* help;
    } cases[] = {
        {BoardChain::preBoard, "Pre-board", "Add a pre-board pedal — processes the input once, feeding every board"},
        {BoardChain::postBoard, "Post-board",
         "Add a post-board pedal — processes the summed board mix before the output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The count carries over from the round before, so without this the second round would see
        // 2.
        adds = 0;
        const auto shown = strip(c.chain);
        ASSERT_TRUE(shown->isEmptyForm());
        EXPECT_EQ(shown->emptyButton()->text().toStdString(), c.title);
        EXPECT_EQ(shown->emptyButton()->toolTip().toStdString(), c.help);
        EXPECT_EQ(shown->emptyButton()->x(), ChainStrip::inset);
        EXPECT_FALSE(shown->emptyButton()->icon().isNull());
        QTest::mouseClick(shown->emptyButton(), Qt::LeftButton);
        EXPECT_EQ(adds, 1);
    }
}

TEST_F(ChainStripTest, WithPedalsEachChainShowsItsRowsInSignalOrderAndAFaceWithARemoveButtonPerPedal) {
    const struct {
        BoardChain chain;
        const char* caption;
        const char* addHelp;
        const char* removeHelp;
        // The post-board strip gets its signal from the mix above it and names that source first;
        // the pre-board strip names what it feeds last.
        bool captionFirst;
    } cases[] = {
        {BoardChain::preBoard, "feeds all boards", "Add a pre-board pedal", "Remove this pre-board pedal", false},
        {BoardChain::postBoard, "from board mix", "Add a post-board pedal", "Remove this post-board pedal", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // Built while its chain is still empty, so the filled form below comes from following the
        // edits and not from construction. The pedals added to the pre-board chain in the first
        // round don't show up in the second, which reads the other chain.
        const auto shown = strip(c.chain);
        append(c.chain, IdentityTestPedal::typeName);
        append(c.chain, KnobGainTestPedal::typeName);
        settle();
        // ASSERT, since the caption, the rows and the face buttons read below belong to the filled
        // form.
        ASSERT_FALSE(shown->isEmptyForm());
        EXPECT_EQ(shown->caption()->text().toStdString(), c.caption);
        EXPECT_EQ(shown->addButton()->toolTip().toStdString(), c.addHelp);
        // Button and caption each sit inside a row widget, so the parent's top is measured, not
        // that of the control itself.
        const int header = topOf(shown->addButton()->parentWidget(), *shown);
        const int faces = topOf(shown->pedalRow(), *shown);
        const int caption = topOf(shown->caption()->parentWidget(), *shown);
        // From top to bottom, post-board reads caption, header, faces, and pre-board header,
        // faces, caption.
        if (c.captionFirst) {
            EXPECT_LT(caption, header);
            EXPECT_LT(header, faces);
        } else {
            EXPECT_LT(header, faces);
            EXPECT_LT(faces, caption);
        }
        const auto live = pedals(c.chain);
        const auto shownFaces = shown->faces();
        ASSERT_EQ(shownFaces.size(), 2u);
        // Compares the pedal objects, so two faces in swapped order fail even if they look alike.
        for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(shownFaces[i]->pedal(), live[i]) << "chain order";
        EXPECT_EQ(shownFaces[0]->x(), ChainStrip::inset);
        // The gap runs from the first face's right edge, x plus width, to the second one's x.
        EXPECT_EQ(shownFaces[1]->x() - (shownFaces[0]->x() + shownFaces[0]->width()), ChainStrip::faceSpacing);
        EXPECT_EQ(shown->pedalRow()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        ASSERT_EQ(shown->removeButtons().size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            QAbstractButton* remove = shown->removeButtons()[i];
            EXPECT_EQ(remove->parentWidget(), shownFaces[i]);
            EXPECT_EQ(remove->toolTip().toStdString(), c.removeHelp);
            // QRect::right() is the last pixel inside, x + width - 1, hence the extra 1: for a
            // face 200 wide and a padding of 6 it would be 193.
            EXPECT_EQ(remove->geometry().right(), shownFaces[i]->width() - 1 - ChainStrip::removePadding);
            EXPECT_EQ(remove->y(), ChainStrip::removePadding);
        }
        const QImage picture = grab(*shown, c.captionFirst ? "post" : "pre");
        // The button's position is relative to its face, so it is mapped to the strip, whose
        // picture is searched.
        const QRect button = QRect(shown->removeButtons()[1]->mapTo(shown.get(), QPoint(0, 0)),
                                   shown->removeButtons()[1]->size());
        EXPECT_GT(countPixels(picture, button, near(Qt::white, 24)), 20) << "the white disc shows";
        // Drops the entry from the first round, so that exactly one position is left to compare.
        removed.clear();
        QTest::mouseClick(shown->removeButtons()[1], Qt::LeftButton);
        // Positions count from 0, so the second face reports 1. The chain keeps both pedals, as
        // the callback just notes the position.
        EXPECT_EQ(removed, std::vector<int>{1});
        QTest::mouseClick(shown->addButton(), Qt::LeftButton);
    }
}

TEST_F(ChainStripTest, TheStripFollowsTheLiveChainThroughEditsAndRebuilds) {
    const auto shown = strip(BoardChain::postBoard);
    append(BoardChain::postBoard, RebuildTestPedal::typeName);
    settle();
    ASSERT_EQ(shown->faces().size(), 1u);
    // Kept from before the rebuild, to show afterwards that the face has moved on to another
    // object.
    const auto before = shown->faces().front()->pedal();
    // A rebuild of the chain makes new pedals: the faces follow them.
    ASSERT_TRUE(rig.fuzzmoor->rebuildChainHolding(*before));
    settle();
    ASSERT_EQ(shown->faces().size(), 1u);
    EXPECT_EQ(shown->faces().front()->pedal(), rig.fuzzmoor->postBoardPedals().front());
    // The chain has the same length and kind of pedal as before, so a strip that watched just the
    // count would miss this change.
    EXPECT_NE(shown->faces().front()->pedal(), before);
    // Takes away the one pedal left, so the strip has to go back from rows to the single button.
    rig.fuzzmoor->removePostPedal(0);
    settle();
    EXPECT_TRUE(shown->isEmptyForm());
    EXPECT_TRUE(shown->faces().empty());
}

}  // namespace
}  // namespace fuzzmoor::test
