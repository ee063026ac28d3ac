// The "Add Pedal" sheet over a window: its height kept at 0.82 of the
// window's, its header and filter menu, the palette it filters, and what its
// cards and its closes report.
#include "BrellinFuzzmoor/Pedals/PedalCategory.h"
#include "BrellinFuzzmoorUI/Board/AddPedalSheet.h"
#include "BrellinFuzzmoorUI/Palette/CategoryFilterMenu.h"
#include "BrellinFuzzmoorUI/Palette/PedalPaletteView.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QtTest/QTest>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

// The fixture keeps what the sheet's callbacks and its finished signal report in plain lists, so a
// test can check both what was reported and that nothing else was. Sheets are children of
// `window`, and the tests show the window first because the sheet's height is derived from it. The
// lists are not cleared between sheets, so a second sheet opened in the same test adds to what the
// first one reported.
class AddPedalSheetTest : public UiTest {
protected:
    AddPedalSheet* open(std::optional<PedalCategory> filter) {
        auto* sheet = new AddPedalSheet({.filter = filter,
                                         .onFilterChanged = [this](auto chosen) { filters.push_back(chosen); },
                                         .onAdd = [this](const std::string& type) { added.push_back(type); },
                                         .onRouting = [this](RoutingAction action) { routed.push_back(action); }},
                                        &window);
        // The sheet is made with new and frees itself once it is closed, so a test copies what it
        // still needs before closing and does not touch the pointer afterwards.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // Closing by any route ends here with a result code: Accepted from Done, Rejected from
        // Escape or close().
        QObject::connect(sheet, &QDialog::finished, [this](int result) { results.push_back(result); });
        // open() is window-modal and returns at once. exec() would run its own event loop and
        // block the test until the sheet was closed.
        sheet->open();
        processEvents();
        return sheet;
    }
    // Triggers the first menu item with this text, without popping the menu up. A separator has no
    // text and so is passed over.
    static void choose(AddPedalSheet& sheet, const QString& title) {
        for (QAction* action : sheet.filterMenu()->menu()->actions())
            if (action->text() == title) return action->trigger();
        // FAIL leaves this helper but not the test that called it, so the test's later checks
        // still run after a missing item.
        FAIL() << "no item " << title.toStdString();
    }
    QWidget window;
    std::vector<std::optional<PedalCategory>> filters;
    std::vector<std::string> added;
    std::vector<RoutingAction> routed;
    std::vector<int> results;
};

TEST_F(AddPedalSheetTest, ItTakesMostOfTheWindowsHeightAndKeepsToItAsTheWindowIsResized) {
    show(window, {1200, 800});
    AddPedalSheet* sheet = open(std::nullopt);
    // The height is a whole number of pixels, so the share is rounded: 0.82 of 800 is 656, and
    // 0.82 of 600 further down is 492.
    EXPECT_EQ(sheet->height(), std::lround(0.82 * 800));
    EXPECT_TRUE(sheet->isModal());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    window.resize(1200, 600);
    // The resize has to be delivered before the sheet's height is read again.
    processEvents();
    EXPECT_EQ(sheet->height(), std::lround(0.82 * 600));
    grab(*sheet, "open");
    sheet->close();
}

TEST_F(AddPedalSheetTest, TheFilterMenuOffersEveryCategoryAndFiltersTheColumnItHolds) {
    show(window, {1200, 800});
    AddPedalSheet* sheet = open(std::nullopt);
    EXPECT_EQ(sheet->filterMenu()->text(), "All");
    std::vector<std::string> items;
    for (QAction* action : sheet->filterMenu()->menu()->actions())
        items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"All Types", "-", "Amp Model", "Cabinet", "Gain", "Dynamics",
                                               "EQ & Filter", "Modulation", "Pitch", "Delay", "Reverb", "Texture"}));
    EXPECT_EQ(sheet->palette()->filterMenu(), nullptr) << "the column has no menu of its own";
    // The unfiltered count is the measure for both later checks: a filter must show fewer, and
    // "All Types" must bring back exactly this many.
    const std::size_t all = sheet->palette()->pedalCards().size();

    choose(*sheet, "Delay");
    main().drain();
    EXPECT_EQ(sheet->filterMenu()->text(), "Delay");
    EXPECT_EQ(filters, (std::vector<std::optional<PedalCategory>>{PedalCategory::delay}));
    // This is a copy, so it can still be compared with the second sheet's names after the first
    // sheet is closed.
    const auto shown = sheet->palette()->shownNames();
    EXPECT_LT(shown.size(), all);
    for (const std::string& name : shown) EXPECT_EQ(PedalCategory::category(name), PedalCategory::delay) << name;
    sheet->close();

    // Opened again with the filter kept, it shows that filter at once.
    AddPedalSheet* again = open(PedalCategory::delay);
    EXPECT_EQ(again->filterMenu()->text(), "Delay");
    EXPECT_EQ(again->palette()->shownNames(), shown);
    choose(*again, "All Types");
    main().drain();
    EXPECT_EQ(again->palette()->pedalCards().size(), all);
    again->close();
}

TEST_F(AddPedalSheetTest, CardsReportTheirPickAndDoneAndEscapeCloseIt) {
    show(window, {1200, 800});
    AddPedalSheet* sheet = open(std::nullopt);
    PaletteCard* chorus = nullptr;
    for (PaletteCard* card : sheet->palette()->pedalCards())
        if (card->title() == "Chorus") chorus = card;
    // An assertion, since the click below needs a real card.
    ASSERT_NE(chorus, nullptr);
    QTest::mouseClick(chorus, Qt::LeftButton);
    QTest::mouseClick(sheet->palette()->routingCards().front(), Qt::LeftButton);
    // The whole list is compared, so a card that reported twice, or a routing card that also
    // reported a pedal, would fail here.
    EXPECT_EQ(added, std::vector<std::string>{"Chorus"});
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_TRUE(results.empty()) << "a pick leaves closing to whoever opened it";
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    EXPECT_EQ(results, std::vector<int>{QDialog::Accepted});

    AddPedalSheet* escaped = open(std::nullopt);
    QTest::keyClick(escaped, Qt::Key_Escape);
    // The list still holds the first sheet's Accepted. Escape adds one Rejected after it.
    EXPECT_EQ(results, (std::vector<int>{QDialog::Accepted, QDialog::Rejected}));
}

}  // namespace
}  // namespace fuzzmoor::test
