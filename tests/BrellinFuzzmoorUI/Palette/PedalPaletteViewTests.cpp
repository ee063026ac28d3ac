// The palette drawn offscreen: which cards and headers each form shows under
// each filter, whose filter the menu writes, and what a click and a drag
// from a card deliver.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoorUI/Palette/PaletteLists.h"
#include "BrellinFuzzmoorUI/Palette/CategoryFilterMenu.h"
#include "BrellinFuzzmoorUI/Palette/PedalPaletteView.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::ui {
namespace {

using Names = std::vector<std::string>;
using Filter = PedalPaletteView::Filter;

// Draws the palette offscreen in both orientations and checks its cards, headers, filter menu and
// what its cards deliver. The fixture's palette() hands the view two callbacks that append to
// added and routed, so a click shows up as a new entry there. choose() works the menu through its
// actions, as a user's pick would, and the tests then read cards and headers back from the view.
// The callbacks point into the fixture, so a view must not outlive it; each test keeps its view in
// a local variable.
class PedalPaletteViewTest : public test::UiTest {
protected:
    // Without an external property the palette keeps the filter itself, in internalFilter(); with
    // one, the menu writes to that property. With menu false there is no menu, and choose() cannot
    // be used.
    std::unique_ptr<PedalPaletteView> palette(Qt::Orientation axis, bool menu = true,
                                              std::shared_ptr<PedalPaletteView::FilterProperty> external = {}) {
        return std::make_unique<PedalPaletteView>([this](const std::string& name) { added.push_back(name); },
                                                  [this](RoutingAction action) { routed.push_back(action); }, axis,
                                                  menu, std::move(external));
    }
    static Names titles(const std::vector<PaletteCard*>& cards) {
        Names out;
        for (const PaletteCard* card : cards) out.push_back(card->title());
        return out;
    }
    /// Picks the menu's item titled `title`.
    static void choose(PedalPaletteView& view, const QString& title) {
        // A fatal assertion leaves choose() but not the test that called it, so the calling test
        // goes on after this failure.
        ASSERT_NE(view.filterMenu(), nullptr);
        // The return in the loop leaves as soon as an item matches, so FAIL() is reached only when
        // no item has the title.
        for (QAction* action : view.filterMenu()->menu()->actions())
            if (action->text() == title) return action->trigger();
        FAIL() << "no item " << title.toStdString();
    }

    // A new fixture is made for each test, so both lists start empty and hold only what that
    // test's clicks delivered.
    Names added;
    std::vector<RoutingAction> routed;
};

TEST_F(PedalPaletteViewTest, TheColumnListsEveryKindInPaletteOrderAndTheRoutingCards) {
    auto view = palette(Qt::Vertical);
    // The column is shown at its full preferred height, so that the picture takes in all of its
    // cards.
    show(*view, {320, view->sizeHint().height()});
    const Names expected = paletteOrderedNames(PedalRegistry::builtIn().names());
    EXPECT_EQ(titles(view->pedalCards()), expected);
    // Asserted because card 30 is taken by its index further down.
    ASSERT_EQ(view->pedalCards().size(), 77u);
    EXPECT_EQ(titles(view->routingCards()), (Names{"Stereo Split", "Parallel Split", "Merge to Mono"}));
    EXPECT_EQ(view->headers(), (Names{"ROUTING", "PEDALS"}));
    // Full-width cards in the column.
    EXPECT_EQ(view->pedalCards().front()->width(), view->width());
    const QImage picture = grab(*view, "column");
    grab(*view->pedalCards()[30]->parentWidget(), "column-cards");
    EXPECT_FALSE(test::isBlank(picture));
}

TEST_F(PedalPaletteViewTest, TheStripGroupsByCategoryAndAFilterEmptiesTheOtherSections) {
    auto view = palette(Qt::Horizontal);
    show(*view, {1900, 400});
    ASSERT_EQ(view->rows().size(), 2u);
    // Headers are read row by row: the title and eight categories, then routing, cabinet and amp
    // on the second row, twelve in all.
    EXPECT_EQ(view->headers(), (Names{"PEDALS", "GAIN", "DYNAMICS", "EQ & FILTER", "MODULATION", "PITCH", "DELAY",
                                      "REVERB", "TEXTURE", "ROUTING", "CABINET", "AMP MODEL"}));
    EXPECT_EQ(view->pedalCards().front()->width(), PedalPaletteView::cardWidth);
    grab(*view, "all");

    choose(*view, "Delay");
    // Events are run before the view is read, so that anything the choice has queued is done by
    // then.
    processEvents();
    // Sections that the filter empties lose their headers too, while the routing section stays
    // whatever the category.
    EXPECT_EQ(view->headers(), (Names{"PEDALS", "DELAY", "ROUTING"}));
    EXPECT_EQ(titles(view->routingCards()), (Names{"Stereo Split", "Parallel Split", "Merge to Mono"}));
    EXPECT_EQ(view->internalFilter(), Filter(PedalCategory::delay));
    EXPECT_EQ(view->filterMenu()->text(), "Delay");
    grab(*view, "delay");
    grab(*view->pedalCards().front()->parentWidget(), "delay-section");
    grab(*view->routingCards().front()->parentWidget(), "routing-section");

    choose(*view, "Amp Model");
    processEvents();
    EXPECT_EQ(view->headers(), (Names{"PEDALS", "ROUTING", "AMP MODEL"}));
    // The item that clears the filter is called "All Types", but the button then shows the shorter
    // "All".
    choose(*view, "All Types");
    processEvents();
    EXPECT_EQ(view->pedalCards().size(), 77u);
    EXPECT_EQ(view->filterMenu()->text(), "All");
}

TEST_F(PedalPaletteViewTest, WithAParentsFilterTheMenuWritesItAndThePaletteFollowsIt) {
    const auto external = std::make_shared<PedalPaletteView::FilterProperty>();
    auto view = palette(Qt::Vertical, true, external);
    show(*view, {320, 600});
    choose(*view, "Pitch");
    // The choice must land in the parent's property and leave the palette's own filter empty; with
    // both set, there would be two filters to keep in step.
    EXPECT_EQ(external->get(), Filter(PedalCategory::pitch));
    EXPECT_EQ(view->internalFilter(), Filter());
    // Read straight after the choice, with no events run in between, so a pick from the menu must
    // reach the cards at once.
    EXPECT_EQ(titles(view->pedalCards()),
              (Names{"Bass Octaver", "Octave Splitter", "Harmonizer", "Poly Octave", "Whammy"}));

    // The parent's own change reaches the palette on the main thread.
    external->set(PedalCategory::texture);
    // The main queue is drained first, which delivers the change to the palette, and Qt's events
    // follow, so that work queued by that delivery is done too.
    main().drain();
    processEvents();
    EXPECT_EQ(view->shownNames().size(), 9u);
    EXPECT_EQ(view->shownNames().front(), "Sustain Fuzz");
}

TEST_F(PedalPaletteViewTest, AClickAddsOnceADragCarriesTheNameAndRoutingCardsRoute) {
    auto view = palette(Qt::Vertical, false);
    // The palette does not scroll itself: the whole column is shown.
    show(*view, {320, view->sizeHint().height()});
    EXPECT_EQ(view->filterMenu(), nullptr);
    PaletteCard* fuzz = nullptr;
    for (PaletteCard* card : view->pedalCards())
        if (card->title() == "Fuzz") fuzz = card;
    ASSERT_NE(fuzz, nullptr);
    // Press and release fall on the same point, so this is a click and not a drag, and it must add
    // the name once.
    QTest::mouseClick(fuzz, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(added, Names{"Fuzz"});
    // The caller owns the returned data, hence the unique_ptr. Its text is the name behind an
    // "add:" prefix.
    const std::unique_ptr<QMimeData> data(fuzz->mimeData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "add:Fuzz");

    QTest::mouseClick(view->routingCards()[2], Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(routed, std::vector<RoutingAction>{RoutingAction::mergeToMono});
    // A routing card has no data to drag; it acts by click alone. That click also must not count
    // as adding a pedal, so added still holds one name.
    EXPECT_EQ(view->routingCards()[2]->mimeData(), nullptr);
    EXPECT_EQ(added.size(), 1u);
}

TEST_F(PedalPaletteViewTest, AKindWithoutASummaryGivesAOneLineCard) {
    // Every built-in kind has a summary; a registered kind without one shows how such a card looks.
    const ScopedPedalRegistration silent(
        PedalType("Test Silent"),
        PedalKind{.make = [] { return std::shared_ptr<Pedal>(); }, .summary = [] { return std::string(); }});
    auto view = palette(Qt::Horizontal, false);
    show(*view, {1900, 400});
    PaletteCard* oneLine = nullptr;
    const PaletteCard* overdrive = nullptr;
    for (PaletteCard* card : view->pedalCards()) {
        if (card->title() == "Test Silent") oneLine = card;
        if (card->title() == "Overdrive") overdrive = card;
    }
    // Both pointers stay null if their title is missing, so they are checked before use.
    ASSERT_TRUE(oneLine && overdrive);
    EXPECT_TRUE(oneLine->shownCaption().isEmpty());
    EXPECT_FALSE(overdrive->shownCaption().isEmpty());
    // One line break at most means that a caption takes no more than two lines.
    EXPECT_LE(overdrive->shownCaption().count('\n'), 1);
    // The missing caption must make the card lower, not leave an empty line in it.
    EXPECT_LT(oneLine->sizeHint().height(), overdrive->sizeHint().height());
    grab(*oneLine, "one-line");
}

}  // namespace
}  // namespace fuzzmoor::ui
