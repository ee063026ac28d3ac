// The built-in manual: the twelve topics in order with their symbols and
// bullet counts, the text shown exactly as the table holds it and in this
// platform's words, the dot on a bullet's first line, and a page that keeps
// its size and scrolls inside a smaller host.
#include "BrellinFuzzmoorUI/MainWindow/HelpTopics.h"
#include "BrellinFuzzmoorUI/MainWindow/HelpView.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <algorithm>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace fuzzmoor::test {
namespace {

using ui::HelpView;
using ui::helpTopics;

// Checks the help table and the page built from it. The first two tests read helpTopics() alone,
// for its order, symbols and exact wording; the other two build a HelpView, first at its own
// minimum size and then inside a 400 by 400 dialog. The page test derives its expected labels from
// the table, so a change of wording is followed there and pinned elsewhere. Both page tests end
// with a click on the Done button, which has to run the callback given to the constructor.
class HelpViewTest : public UiTest {};

/// Every label's text in the page as a reader meets it: top to bottom, then left to right.
std::vector<std::string> labelTexts(const QWidget& page) {
    std::vector<std::pair<QPoint, std::string>> placed;
    // findChildren walks the whole tree in child order, which need not be the order on screen.
    // Each position is therefore mapped to the page, since a label's own pos() is relative to its
    // parent and could not be compared across rows. Labels without text are left out.
    for (const QLabel* label : page.findChildren<QLabel*>())
        if (!label->text().isEmpty()) placed.emplace_back(label->mapTo(&page, QPoint(0, 0)), label->text().toStdString());
    // Tops are compared to the pixel: a dot and its text count as one row only at the same y, and
    // then the smaller x puts the dot first. Labels at the same point keep the order they were
    // found in.
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
        return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
    });
    std::vector<std::string> texts;
    for (const auto& [where, text] : placed) texts.push_back(text);
    return texts;
}

TEST_F(HelpViewTest, TwelveTopicsInOrderWithTheirSymbolsAndBulletCounts) {
    struct Row {
        std::string_view title;
        std::string_view icon;
        size_t bullets;
    };
    const std::vector<Row> expected{
        {"Setup & Starting the Engine", "power", 4},   {"Keyboard Shortcuts", "keyboard", 5},
        {"Choosing an Input", "waveform", 4},           {"Boards & Rigs", "square.stack.3d.up", 8},
        {"Starter Rigs", "guitars", 3},                 {"Amp Models", "amplifier", 5},
        {"Cabinets & Microphones", "hifispeaker", 4},   {"The Looper Pedal", "repeat", 6},
        {"Saving & Autosave", "square.and.arrow.down", 2}, {"Where Rigs Are Kept", "internaldrive", 2},
        {"MIDI / Control", "pianokeys", 5},             {"Acknowledgments", "checkmark.seal", 4},
    };
    // Fatal on purpose: the loop below indexes the table up to expected.size(), so a shorter table
    // would be read past its end.
    ASSERT_EQ(helpTopics().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const ui::HelpTopic& topic = helpTopics()[i];
        EXPECT_EQ(topic.title, expected[i].title) << i;
        EXPECT_EQ(topic.icon, expected[i].icon) << i;
        EXPECT_EQ(topic.bullets.size(), expected[i].bullets) << topic.title;
        EXPECT_TRUE(brellin::ui::IconRegistry::has(topic.icon)) << topic.icon;
        // A name can be registered and still draw nothing, so the symbol is rendered at 32 by 32
        // and looked at as well.
        const QImage symbol = brellin::ui::IconRegistry::icon(topic.icon).pixmap(32, 32).toImage();
        EXPECT_FALSE(isBlank(symbol)) << topic.icon;
    }
}

TEST_F(HelpViewTest, TheTextSpeaksOfThisPlatformsKeysAndFolders) {
    // The design's own key glyphs, desktop and cloud service have no meaning here.
    for (const ui::HelpTopic& topic : helpTopics()) {
        std::vector<std::string_view> texts{topic.title, topic.subtitle};
        texts.insert(texts.end(), topic.bullets.begin(), topic.bullets.end());
        // The search is a case-sensitive substring match: "Option" would also be found inside
        // "Options", while "option" passes.
        for (const std::string_view text : texts)
            for (const std::string_view foreign : {"⌘", "⇧", "iCloud", "macOS", "iOS", "Option", "Command", "System Settings"})
                EXPECT_EQ(text.find(foreign), std::string_view::npos) << foreign << " in: " << text;
    }
    // Both indices count from zero in the order the first test pins: bullet(10, 3) is the fourth
    // bullet of "MIDI / Control". They must stay below that test's bullet counts.
    const auto bullet = [](size_t topic, size_t index) { return std::string(helpTopics()[topic].bullets[index]); };
    EXPECT_EQ(bullet(1, 0), "Ctrl+1–Ctrl+9 switch to (and solo) boards 1–9 — the fastest way to change board live.");
    EXPECT_EQ(bullet(1, 3),
              "The menu bar adds: Ctrl+N New Rig, Ctrl+S Save Rig, Ctrl+E Export Archive, Ctrl+I Import Archive, "
              "Edit ▸ Undo / Redo (Ctrl+Z / Ctrl+Shift+Z), Ctrl+B Add Board, Ctrl+Shift+R Start / Stop Recording, "
              "Ctrl+? or F1 Help, and Rigs ▸ Set List (the Ctrl+Shift rig slots).");
    EXPECT_EQ(bullet(2, 1), "Input ▸ In 0 uses your audio interface (through JACK, PulseAudio or ALSA). New rigs open on In 0.");
    EXPECT_EQ(std::string(helpTopics()[9].subtitle), "Your rig library is a folder of files on this computer.");
    EXPECT_EQ(bullet(10, 3),
              "Hold Shift, Super, or Alt while learning to bind a modified key — a and Shift+a are separate triggers. "
              "Ctrl is reserved for the menu shortcuts.");
    EXPECT_EQ(bullet(11, 2),
              "The Cabinet pedal's built-in cab and microphone voicings are original impulse responses generated in "
              "code — not captures of any third-party speaker, microphone, or IR pack.");
}

TEST_F(HelpViewTest, ThePageShowsEveryTextAsItStandsWithTheDotOnTheFirstLine) {
    int dismissed = 0;
    HelpView view([&] { ++dismissed; });
    // The view is shown before any label is read, because positions and heights mean something
    // only once the page is laid out.
    show(view, {HelpView::minimumWidth, HelpView::minimumHeight});

    // The heading comes first, then a title, a subtitle and a dot before each bullet. Twelve
    // topics with 52 bullets make 1 + 24 + 104 = 129 entries.
    std::vector<std::string> expected{"Fuzzmoor Help"};
    for (const ui::HelpTopic& topic : helpTopics()) {
        expected.emplace_back(topic.title);
        expected.emplace_back(topic.subtitle);
        for (const std::string_view text : topic.bullets) {
            expected.emplace_back("•");
            expected.emplace_back(text);
        }
    }
    // A whole-list comparison, so an additional text label fails it too. The Done button's caption
    // is not in the list, as a QPushButton is no QLabel.
    EXPECT_EQ(labelTexts(view), expected);

    // Straight quotation marks are part of the text, never markup.
    const auto labelHolding = [&](std::string_view part) -> QLabel* {
        for (QLabel* label : view.findChildren<QLabel*>())
            if (label->text().toStdString().find(part) != std::string::npos) return label;
        return nullptr;
    };
    for (const std::string_view quoted : {"\"feel\"", "\"None (direct)\"", "\"None\""}) {
        const QLabel* label = labelHolding(quoted);
        ASSERT_NE(label, nullptr) << quoted;
        // QLabel's default format guesses from the content whether it is rich text; plain text
        // rules the guess out.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }

    // A long bullet wraps under its own first line; the dot stays on that line.
    QLabel* amp = labelHolding("Advanced controls");
    ASSERT_NE(amp, nullptr);
    view.scrollArea()->ensureWidgetVisible(amp);
    processEvents();
    const int line = amp->fontMetrics().lineSpacing();
    // With a line spacing of 16 this asks for at least 64 pixels, which an unwrapped bullet could
    // not reach.
    EXPECT_GE(amp->height(), 4 * line) << "wrapped";
    const QLabel* dot = nullptr;
    // geometry() is relative to a label's parent, so the search starts at the bullet's own parent.
    // The tops may differ by one pixel either way.
    for (const QLabel* label : amp->parentWidget()->findChildren<QLabel*>())
        if (label->text() == "•" && label->geometry().top() <= amp->geometry().top() + 1 &&
            label->geometry().top() >= amp->geometry().top() - 1)
            dot = label;
    ASSERT_NE(dot, nullptr) << "a dot level with the bullet's first line";
    // QRect::right() is left + width - 1, hence the + 1: a dot at 0 with width 8 has right() 7,
    // and its text must start at 7 + 1 + 6 = 14.
    EXPECT_EQ(dot->geometry().right() + 1 + 6, amp->geometry().left()) << "6 between dot and text";
    // A dot label stretched to the full height of the bullet could pass the check of the tops and
    // still draw its dot halfway down.
    EXPECT_LT(dot->height(), 2 * line);
    grab(view, "amp-models");

    QTest::mouseClick(view.doneButton(), Qt::LeftButton);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(HelpViewTest, InASmallerDialogThePageKeepsItsSizeAndScrolls) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the view to the layout makes the dialog its parent, so the dialog deletes it and the
    // test must not.
    auto* view = new HelpView([&] { dialog.close(); });
    layout->addWidget(view);
    show(dialog, {400, 400});
    EXPECT_GE(view->width(), HelpView::minimumWidth);
    EXPECT_GE(view->height(), HelpView::minimumHeight);
    const QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0) << "the topics run far below the page";
    const QImage top = grab(dialog, "top");
    view->scrollArea()->verticalScrollBar()->setValue(bar->maximum());
    processEvents();
    const QImage bottom = grab(dialog, "bottom");
    // Two different pictures show that the content moved, and the blank check below rules out
    // having scrolled into emptiness.
    EXPECT_NE(top, bottom);
    EXPECT_FALSE(isBlank(bottom));
    QTest::mouseClick(view->doneButton(), Qt::LeftButton);
    processEvents();
    // Closing only hides the dialog; it lives on the stack, so it can still be asked here.
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace fuzzmoor::test
