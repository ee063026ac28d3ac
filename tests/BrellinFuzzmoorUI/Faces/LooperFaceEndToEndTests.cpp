// The looper's face on a real rig: a "Looper" on a board of the session rig
// at 96 bpm (a beat is 30 000 frames), the plucked string on live input 0,
// rendered on the stepping driver with the render thread under the
// allocation guard. The face's own footswitches and dots are clicked; the
// looper's beat-quantised steps run on their routines, which the rig waits
// for before each block (never by a sleep); the timeline polls as the manual
// clock moves 33 ms.
#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Faces/FootswitchButton.h"
#include "BrellinFuzzmoorUI/Faces/LooperTimelineView.h"
#include "BrellinFuzzmoorUI/Faces/PedalButtonView.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/LooperSettling.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;
using namespace fuzzmoor::ui;

constexpr int block = SessionRig::blockSize;

class LooperFaceEndToEndTest : public UiTest {
protected:
    LooperFaceEndToEndTest() {
        rig.fuzzmoor->setBpm(96.0);
        board = rig.fuzzmoor->appendPedal(PedalType::looper, rig.fuzzmoor->addBoard());
        looper = std::dynamic_pointer_cast<LooperPedal>(board->pedals().front());
        // The board's own level at 1, so the dry input passes as it is.
        rig.fuzzmoor->sessionGraph().outputMasters.front()->masterGainNode()->update(1.0);
        rig.start();
        rig.setInput([plucks = plucks](std::int64_t n) {
            return n >= 0 && n < static_cast<std::int64_t>(plucks->size()) ? (*plucks)[static_cast<std::size_t>(n)] : 0.0;
        });
        ViewContext context;
        context.undo = history;
        face = std::make_unique<PedalView>(looper, context);
        show(*face, face->size());
    }

    std::int64_t now() { return rig.engine().currentTime(); }
    std::int64_t beatAt(double beat) const { return looper->clock()->sampleTime(beat); }
    LooperTimelineView& timeline() const { return *face->timeline(); }

    /// Renders whole blocks until the next one would hold `sample`, the
    /// looper's routines settled before each; buses 0 and the board's dry head.
    std::vector<std::vector<float>> renderUntilBlockOf(std::int64_t sample) {
        const int blocks = static_cast<int>(sample / block - now() / block);
        if (blocks <= 0) return {{}, {}};
        const auto settle = [this](int) { settleLooper(*looper, rig.main(), rig.engine()); };
        auto heard = rig.renderGuarded(blocks, {0, dryBus()}, settle);
        settleLooper(*looper, rig.main(), rig.engine());
        return heard;
    }
    std::vector<std::vector<float>> renderBlocks(int blocks) { return renderUntilBlockOf(now() + blocks * block); }
    int dryBus() const { return static_cast<int>(rig.fuzzmoor->boards.get().front()->headBus().index); }

    /// The timeline's next poll: the manual clock moves 33 ms.
    void poll() {
        rig.main().advance(33ms);
        processEvents();
    }
    /// A click on the footswitch of the face's button labelled `label`.
    void press(const std::string& label) {
        for (PedalButtonView* view : face->buttonRow())
            if (view->button().label == label) {
                QTest::mouseClick(view->footswitch(), Qt::LeftButton, {}, view->footswitch()->rect().center());
                return;
            }
        ADD_FAILURE() << "no button " << label;
    }
    void tapDot(int track) { QTest::mouseClick(&timeline(), Qt::LeftButton, {}, timeline().dotRect(track).center()); }

    /// Loop pressed before beats 1 and 5: a loop of four beats, playing and overdubbing A from beat 5.
    void recordFourBeats() {
        renderUntilBlockOf(beatAt(1.0));
        press("Loop");
        renderUntilBlockOf(beatAt(5.0));
        press("Loop");
        renderBlocks(2);
        ASSERT_EQ(looper->transportState(), LooperTransportState::playing);
    }

    /// The play head's left edge on the bar's middle row of a grab of the face.
    std::optional<int> headIn(const QImage& picture) const {
        const QRect bar = timeline().barRect().translated(timeline().mapTo(face.get(), QPoint(0, 0)));
        const auto head = horizontalSpan(picture.copy(bar), bar.height() / 2, near(QColor(255, 255, 255), 12));
        if (!head) return std::nullopt;
        EXPECT_LE(head->last, bar.width() - 1) << "the head stays within the bar";
        return head->first;
    }

    TempFolder folder;
    std::shared_ptr<const std::vector<float>> plucks =
        std::make_shared<const std::vector<float>>(loopedPluckedString(folder, 1200));
    SessionRig rig{{}, InputSource::liveInput(0)};
    std::shared_ptr<PedalBoard> board;
    std::shared_ptr<LooperPedal> looper;
    std::shared_ptr<UndoCoordinator> history = std::make_shared<UndoCoordinator>(rig.fuzzmoor);
    std::unique_ptr<PedalView> face;
};

TEST_F(LooperFaceEndToEndTest, TheLoopFootswitchRecordsFourBeatsAndTheTimelineFollowsEveryStep) {
    ASSERT_EQ(beatAt(5.0) - beatAt(1.0), 120'000);
    const auto polled = [&](const char* badge) {
        poll();
        EXPECT_EQ(timeline().badgeText().toStdString(), badge);
        EXPECT_EQ(timeline().snapshot().stateDescription, looper->stateDescription());
        EXPECT_EQ(timeline().shownStatus().toStdString(), looper->stateDescription());
    };
    polled("CLEAR");
    EXPECT_EQ(timeline().readoutText(), "--");
    EXPECT_EQ(timeline().shownStatus(), QString::fromUtf8("Empty \u2014 record track A"));

    renderUntilBlockOf(beatAt(1.0));
    press("Loop");
    polled("ARM");
    renderBlocks(2);  // through beat 1
    polled("REC");
    renderUntilBlockOf(beatAt(5.0));
    press("Loop");
    polled("END");
    grab(*face, "closing");
    renderBlocks(2);  // through beat 5
    polled("PLAY");
    EXPECT_EQ(timeline().readoutText(), QString::fromUtf8("2.50s \u00b7 4 beats"));
    EXPECT_EQ(looper->loopFrameCount(), 120'000);

    // 20 blocks between two polls move the head 10 240 / 120 000 of the bar.
    const std::optional<int> before = headIn(grab(*face, "playing"));
    renderBlocks(20);
    poll();
    const std::optional<int> after = headIn(grab(*face, "twenty-blocks-later"));
    ASSERT_TRUE(before && after);
    const double expected = timeline().barRect().width() * 10'240.0 / 120'000.0;
    EXPECT_NEAR(*after - *before, expected, 1.0);
    EXPECT_TRUE(history->undoStack().empty());
}

TEST_F(LooperFaceEndToEndTest, TheDotsMuteAndSelectTracksAndCueStopShowsItsMarkAllUnrecorded) {
    recordFourBeats();
    press("Loop");  // the overdub of A ends; A holds the loop and stays selected
    poll();
    ASSERT_FALSE(timeline().snapshot().overdubbingTrack.has_value());

    const auto loopHeard = [&] {
        const auto heard = renderBlocks(4);
        double most = 0.0;
        for (std::size_t n = 0; n < heard[0].size(); ++n)
            most = std::max(most, static_cast<double>(std::fabs(heard[0][n] - heard[1][n])));
        return most;
    };
    renderBlocks(24);
    EXPECT_GT(loopHeard(), 1e-3) << "the loop plays over the dry input";

    tapDot(0);
    poll();
    EXPECT_TRUE(looper->isTrackMuted(0));
    const QImage muted = grab(*face, "a-muted");
    const QRect a = timeline().dotRect(0).translated(timeline().mapTo(face.get(), QPoint(0, 0)));
    const QColor onSlash = muted.pixelColor(a.left() + 4, a.bottom() - 4);
    const QColor offSlash = muted.pixelColor(a.left() + 4, a.top() + 4);
    EXPECT_GT(onSlash.lightness(), offSlash.lightness() + 30) << describe(onSlash) << " " << describe(offSlash);
    const QColor faint = muted.pixelColor(a.right() - 3, a.center().y());
    renderBlocks(24);  // past the mute's fade
    EXPECT_LT(loopHeard(), 1e-6) << "the output is the dry input alone";

    tapDot(0);
    poll();
    EXPECT_FALSE(looper->isTrackMuted(0));
    const QColor full = grab(*face, "a-back").pixelColor(a.right() - 3, a.center().y());
    EXPECT_GT(full.green() - full.red(), faint.green() - faint.red() + 20) << describe(faint) << " " << describe(full);
    renderBlocks(24);
    EXPECT_GT(loopHeard(), 1e-3) << "the loop is back";

    tapDot(2);
    poll();
    EXPECT_EQ(looper->selectedTrack(), 2);
    const QImage selected = grab(*face, "c-selected");
    const QRect c = timeline().dotRect(2).translated(timeline().mapTo(face.get(), QPoint(0, 0)));
    EXPECT_TRUE(pixelNear(selected, c.center().x(), c.top(), QColor(255, 255, 255), 40))
        << "a white ring on C: " << describe(selected.pixelColor(c.center().x(), c.top()));
    EXPECT_FALSE(pixelNear(selected, a.center().x(), a.top(), QColor(255, 255, 255), 40)) << "none on A";

    press("Cue Stop");
    EXPECT_TRUE(timeline().cueStopRect().isEmpty()) << "not before the next poll";
    poll();
    const QRect end = timeline().cueStopRect().translated(timeline().mapTo(face.get(), QPoint(0, 0)));
    ASSERT_FALSE(end.isEmpty());
    const QImage cued = grab(*face, "cue-stop");
    EXPECT_GT(countPixels(cued, end, hueOf(brellin::ui::KitColors::orange(), 0.04)), 8);
    const QRect badge = timeline().badgeRect().translated(timeline().mapTo(face.get(), QPoint(0, 0)));
    EXPECT_GT(end.left(), badge.left() + 40) << "right of the badge's text";
    EXPECT_TRUE(history->undoStack().empty()) << "taps and footswitches are not edits";
}

}  // namespace
}  // namespace fuzzmoor::test
