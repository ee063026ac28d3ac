// The rig library's column over a real store and a live session: what it
// lists, what a click, a menu item, a drop and a share do, and what the
// player learns when the disk refuses a write.
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryBootstrap.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoorUI/Library/LibraryFailureAlerts.h"
#include "BrellinFuzzmoorUI/Library/RigLibrarySidebarView.h"
#include "BrellinFuzzmoorUI/Library/RigNamePrompt.h"
#include "BrellinFuzzmoorUI/Library/ShareOffer.h"
#include "BrellinFuzzmoorUI/PlatformTexts.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/SegmentedControl.h"
#include "Platform/JsonReader.h"
#include "Platform/Preferences.h"
#include "tests/BrellinFuzzmoor/RigLibrary/RefusingRigFiles.h"
#include "tests/BrellinFuzzmoor/RigLibrary/RigLibraryFixtures.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/FakePresenter.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <QAbstractButton>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using fuzzmoor::ui::RigLibrarySidebarActions;
using fuzzmoor::ui::RigLibrarySidebarView;
using fuzzmoor::ui::RigTab;
using Row = RigLibrarySidebarView::RowInfo;

/// Starter rig `index` of the catalogue as a small library entry.
RigEntry starter(std::size_t index, std::optional<std::int64_t> sortIndex = std::nullopt) {
    // Takes both id and name from the catalogue, so the store and the sidebar see a genuine
    // starter. The optional sort index lets a test place it among user rigs.
    const FactoryRig& rig = FactoryRigLibrary::all().at(index);
    return RigEntry(rig.id, rig.name, dateAt(1700000000.0), smallRig(100.0), sortIndex);
}

/// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> folderBytes(const std::filesystem::path& folder) {
    // A map sorts by file name, so two snapshots compare equal whatever order the directory
    // iterator returns.
    std::map<std::string, std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        files[item.path().filename().string()] = readFileBytes(item.path());
    return files;
}

// Stands in for the system's file manager: it records the folder it was asked to open and answers
// true, so nothing appears on the screen of the machine running the test.
class FakeDesktop final : public fuzzmoor::ui::DesktopServices {
public:
    bool openFolder(const std::filesystem::path& folder) override {
        opened.push_back(folder);
        return true;
    }
    std::vector<std::filesystem::path> opened;
};

/// The ICU locale pinned for one test, the date rows' among them.
class PinnedIcuLocale {
public:
    // The old default is copied in the initialiser list, before the body replaces it; the
    // destructor puts that copy back.
    explicit PinnedIcuLocale(const char* name) : _saved(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~PinnedIcuLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(_saved, status);
    }

private:
    icu::Locale _saved;
};

// Holds a complete set-up in one window: session, store, presenter and sidebar. A test first sets
// files if it needs special ones, then makes the store or library, then the sidebar, which takes a
// reference to the store. Edits reach the rows and the disk through queued work, so a test pumps
// before it looks at rows and flushes before it looks at files.
class RigLibrarySidebarTest : public UiTest {
protected:
    // With no margins the sidebar fills the window from edge to edge.
    RigLibrarySidebarTest() {
        window.resize(200, 760);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
    }

    // The sidebar goes first because it refers to the store and the presenter. Pending writes are
    // then flushed and the main queue drained while the store and the session still exist, so no
    // queued delivery runs after its target is gone. A test that made no store skips the flush.
    ~RigLibrarySidebarTest() override {
        delete sidebar;
        sidebar = nullptr;
        if (store) store->flushPendingWrites();
        rig.main().drain();
    }

    std::filesystem::path libraryFolder() const { return data / "Rigs"; }

    // Files are null unless the test has set them, so a special file layer has to be in place
    // before this call. The fixed clock and the fixed collation locale keep saved dates and name
    // order the same on each machine.
    RigLibraryStoreOptions storeOptions() {
        RigLibraryStoreOptions options;
        options.files = files;
        options.clock = clock;
        options.collationLocale = "en_US";
        return options;
    }

    /// A store on the test's folder, not yet started.
    void makeStore(RigLibraryStoreOptions options, bool isICloud = false) {
        // Replaces, and so destroys, an earlier store. A sidebar still referring to that one has
        // to be deleted beforehand.
        store = std::make_unique<RigLibraryStore>(libraryFolder(), isICloud, std::move(options));
    }

    /// A started store holding `entries`.
    void makeLibrary(const std::vector<RigEntry>& entries) {
        makeStore(storeOptions());
        store->start();
        // Lets the first load finish before the entries are saved, so they are added to a loaded
        // library; the second settle delivers the saves themselves.
        settle(*store, rig.main());
        for (const RigEntry& entry : entries) store->save(entry);
        settle(*store, rig.main());
    }

    /// The sidebar over the store, in the 200 x 760 host window, wired as the
    /// main window wires it.
    void makeSidebar() {
        // Needs a store, since the view is given a reference to it. The closures capture the
        // fixture, which deletes the view before its own members go.
        RigLibrarySidebarActions actions;
        actions.onSelect = [this](const RigEntry& entry) {
            selected.push_back(entry);
            rig.fuzzmoor->loadRig(entry.state(), true);
            // Loading the sound does not by itself mark a row. The current rig id is what the
            // highlight and the tab follow, at the next pump.
            rig.fuzzmoor->assignCurrentRigID(entry.id());
        };
        actions.onRename = [this](const RigEntry& entry) {
            // The inner closure copies the entry, because the prompt is answered after this
            // callback has returned and the reference may no longer be good.
            prompts.set({platform::Uuid::random(), "Rename Rig", entry.name(), "Rename",
                         [this, entry](std::string name) { store->rename(entry, std::move(name)); }});
        };
        actions.onDuplicate = [this](const RigEntry& entry) {
            // Keeps the entry the store returns, which is how a test learns the new rig's id.
            prompts.set({platform::Uuid::random(), "Duplicate Rig", entry.name() + " Copy", "Duplicate",
                         [this, entry](std::string name) { duplicated.push_back(store->duplicate(entry, std::move(name))); }});
        };
        actions.onDelete = [this](const RigEntry& entry) { store->deleteRig(entry); };
        // Makes a closure that counts its calls under a name. It holds just the pointer, which is
        // fine for the string literals passed here.
        const auto count = [this](const char* name) { return [this, name] { ++calls[name]; }; };
        actions.onNew = count("new");
        actions.onSave = count("save");
        actions.onSaveAs = count("saveAs");
        actions.onEraseAll = count("eraseAll");
        actions.onImportArchive = count("import");
        actions.onExportArchive = count("export");
        actions.onRestoreStarters = count("restore");
        actions.onShowCloudStatus = count("cloud");
        // The window is the parent and so owns the view; that is why the fixture holds a raw
        // pointer. Deleting the view earlier is allowed, as Qt then takes it off the parent's
        // list.
        sidebar = new RigLibrarySidebarView(*store, *rig.fuzzmoor, presenter, std::move(actions), &window);
        window.layout()->addWidget(sidebar);
        // The lookup replaces the process environment and answers for TMPDIR alone, so shared
        // files land in a folder the test can list and that goes away with the fixture.
        sidebar->setShareServices(platform::StandardFolders([this](std::string_view name) -> std::optional<std::string> {
                                      if (name == "TMPDIR") return shareTemporary.path().string();
                                      return std::nullopt;
                                  }),
                                  desktop);
        show(window, {200, 760});
    }

    /// Lets queued work (store jobs, deliveries, the list's rebuild) and Qt catch up.
    void pump() {
        // Order matters: the store's work is settled first, and the Qt events that result from it
        // are handled after.
        settle(*store, rig.main());
        processEvents();
    }

    void selectTab(RigTab tab) {
        auto* tabs = sidebar->findChild<brellin::ui::SegmentedControl*>();
        // Clicks the real segment button, so the view's own handling of a tab change runs. Segment
        // 0 is the player's tab, segment 1 the starters.
        tabs->findChildren<QAbstractButton*>().at(tab == RigTab::mine ? 0 : 1)->click();
        processEvents();
    }

    // Searches the rows that exist at the moment, so a rig on the other tab, or scrolled far away,
    // gives nullopt. The copy still points at the live widget, so look the row up again after
    // anything that may rebuild the list.
    std::optional<Row> rowOf(const platform::Uuid& id) const {
        for (const Row& row : sidebar->rows())
            if (row.id == id) return row;
        return std::nullopt;
    }

    std::vector<std::string> rowNames() const {
        std::vector<std::string> names;
        for (const Row& row : sidebar->rows()) names.push_back(row.name);
        return names;
    }

    /// Runs the item of the rig's row menu titled `title`.
    void chooseFromMenu(const platform::Uuid& id, const std::string& title) {
        // The menu is built but not popped up, and is destroyed on return, after its action has
        // run.
        std::unique_ptr<QMenu> menu = sidebar->makeRowMenu(id);
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            // Titles are compared whole, so items that end in an ellipsis have to be asked for
            // with the ellipsis character.
            if (action->text().toStdString() != title) continue;
            // A failed assertion leaves this helper but not the test that called it. A disabled
            // item counts as a failure, since triggering it would silently do nothing.
            ASSERT_TRUE(action->isEnabled()) << title;
            action->trigger();
            return;
        }
        FAIL() << "no menu item " << title;
    }

    /// Drops `text` on the row; whether the drop was reported as taken.
    bool dropText(const Row& target, const QString& text) {
        QMimeData data;
        data.setText(text);
        const QPointF at(target.widget->width() / 2.0, target.widget->height() / 2.0);
        // Enter comes before drop, as in a real drag: a widget that refuses the enter event gets
        // no drop, and the helper then returns false without sending one.
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target.widget, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target.widget, &drop);
        return drop.isAccepted();
    }

    // Declared first, so it is constructed before and destroyed after the other members, and the
    // rows live entirely under the pinned locale.
    const PinnedIcuLocale locale{"en_US"};
    // Pins the time zone as well, since a saved time near midnight would show another date
    // elsewhere.
    const ScopedEnvironment zone{"TZ", "UTC"};
    TempFolder data;
    TempFolder configuration;
    TempFolder shareTemporary;
    SessionRig rig{{}, InputSource::liveInput(0)};
    std::shared_ptr<RigFiles> files;
    // Time stands still, so a rig saved during a test gets a known date.
    std::shared_ptr<platform::FixedWallClock> clock =
        std::make_shared<platform::FixedWallClock>(platform::WallTime{.secondsSince1970 = 1750000000.0});
    // Declared after the session's rig and before the window, so it is destroyed after the window
    // and before the rig.
    std::unique_ptr<RigLibraryStore> store;
    FakePresenter presenter;
    // Keeps a reference to the presenter, which therefore has to be declared above it.
    fuzzmoor::ui::RigNamePromptHost prompts{presenter};
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    QWidget window;
    RigLibrarySidebarView* sidebar = nullptr;
    std::vector<RigEntry> selected;
    std::vector<RigEntry> duplicated;
    std::map<std::string, int> calls;
};

/// Renders `blocks` blocks of a 220 Hz tone through the session's rig.
std::vector<std::vector<float>> renderTone(SessionRig& rig, int blocks) {
    // The sine depends on the sample index alone, at 48000 samples a second: one cycle of 220 Hz
    // takes about 218 samples, and the peak is 0.3.
    rig.setInput([](std::int64_t n) { return 0.3 * std::sin(2.0 * 3.141592653589793 * 220.0 * static_cast<double>(n) / 48000.0); });
    return rig.renderGuarded(blocks);
}

// ---- End to end ---------------------------------------------------------------------

TEST_F(RigLibrarySidebarTest, FirstStartPickAStarterDuplicateAndRenameIt) {
    // The store is left unstarted here, so that the sidebar can be seen before anything has
    // loaded; the bootstrap call then brings the library up.
    makeStore(storeOptions());
    makeSidebar();
    // The preferences live in a fresh temporary folder, so the bootstrap finds no trace of an
    // earlier run and treats this as a first start.
    platform::Preferences preferences(platform::Preferences::fileIn(configuration.path(), "Fuzzmoor"));
    bool booted = false;
    RigLibraryBootstrap::bootstrap(*store, preferences, [&] { booted = true; });

    // Before the library has loaded: the note, no tabs.
    grab(window, "loading");
    auto* tabs = sidebar->findChild<brellin::ui::SegmentedControl*>();
    EXPECT_FALSE(tabs->isVisible());
    bool loadingShown = false;
    for (QLabel* label : sidebar->findChildren<QLabel*>())
        loadingShown |= label->text() == QString::fromUtf8("Loading\u2026") && label->isVisible();
    EXPECT_TRUE(loadingShown);

    // Bounded to 20 rounds, so a bootstrap that does not finish fails the assertion below instead
    // of hanging the run.
    for (int round = 0; round < 20 && !booted; ++round) pump();
    ASSERT_TRUE(booted);
    pump();
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_EQ(sidebar->tab(), RigTab::mine);
    // The library already holds the starters at this point, yet the player's tab is empty because
    // it leaves them out.
    EXPECT_TRUE(sidebar->rows().empty());
    bool emptyShown = false;
    for (QLabel* label : sidebar->findChildren<QLabel*>())
        emptyShown |= label->text() == "No saved rigs yet.\nTap New or Save to add one." && label->isVisible();
    EXPECT_TRUE(emptyShown);
    grab(window, "mine-empty");

    selectTab(RigTab::starters);
    grab(window, "starters");
    EXPECT_EQ(sidebar->sectionTitles(),
              (std::vector<std::string>{"FUZZMOOR WALLS", "DREAMPOP", "CLASSIC", "AMBIENT", "EXPERIMENTAL"}));
    std::vector<std::string> catalogue;
    std::vector<std::size_t> sizes;
    for (const FactoryRigCategory category : FactoryRigCategory::allCases()) {
        sizes.push_back(FactoryRigLibrary::rigs(category).size());
        for (const FactoryRig& starterRig : FactoryRigLibrary::rigs(category)) catalogue.push_back(starterRig.name);
    }
    // These add up to 18 starters, few enough for the list to build a row for each. The comparison
    // with the whole catalogue on the next line depends on that.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 1, 9, 3, 4}));
    EXPECT_EQ(rowNames(), catalogue);
    for (const Row& row : sidebar->rows()) EXPECT_EQ(row.caption, "Starter rig");

    // Pick and hear: starter rig 4, exactly as a direct load of its file plays.
    const FactoryRig& fourth = FactoryRigLibrary::all()[3];
    const std::optional<Row> fourthRow = rowOf(fourth.id);
    ASSERT_TRUE(fourthRow.has_value());
    // A real mouse press and release on the row, so the test covers the row's own click handling
    // and not just the callback.
    QTest::mouseClick(fourthRow->widget, Qt::LeftButton);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].id(), fourth.id);
    rig.start();
    const auto heard = renderTone(rig, 40);
    // Reads the rig back from disk, so the comparison covers what the bootstrap wrote as well as
    // what the click loaded.
    const RigEntry fromFile = RigEntry::fromJson(platform::JsonReader::parse(
        readFileBytes(libraryFolder() / RigLibraryStore::fileName(selected[0]))));
    rig.fuzzmoor->loadRig(fromFile.state(), true);
    const auto direct = renderTone(rig, 40);
    // Equality to the last sample also requires the second load to leave nothing of the first 40
    // blocks ringing on.
    EXPECT_EQ(heard, direct) << "the picked rig plays sample for sample as its file";
    double energy = 0.0;
    // Two silent renders would be equal too. The sum of squares over the first channel rules that
    // out.
    for (const float sample : heard[0]) energy += double(sample) * sample;
    EXPECT_GT(energy, 1.0) << "and it plays at all";

    // The click set the current rig id, but the highlight follows at a pump, so the picture is
    // taken after one.
    pump();
    const QImage picked = grab(window, "picked");
    EXPECT_EQ(sidebar->tab(), RigTab::starters);
    const QColor background = window.palette().color(QPalette::Window);
    const QColor orange = brellin::ui::KitColors::orange();
    // The expected tint is 22 percent orange over 78 percent window colour, rounded per channel: a
    // background value of 100 under an orange value of 200 gives 78 + 44 = 122.
    const QColor tinted(std::lround(background.red() * 0.78 + orange.red() * 0.22),
                        std::lround(background.green() * 0.78 + orange.green() * 0.22),
                        std::lround(background.blue() * 0.78 + orange.blue() * 0.22));
    const QWidget* viewport = sidebar->scrollArea()->viewport();
    // The part of the list that can be seen, in window coordinates. A row outside it has a
    // position but no pixels of its own in the picture.
    const QRect visible(viewport->mapTo(&window, QPoint(0, 0)), viewport->size());
    for (const Row& row : sidebar->rows()) {
        const QPoint at = row.widget->mapTo(&window, QPoint(3, row.widget->height() / 2));
        // The flag is checked on each row, the colour just on those whose sample point is in view.
        EXPECT_EQ(row.current, row.id == fourth.id) << row.name;
        if (!visible.contains(at)) continue;
        if (row.id == fourth.id)
            EXPECT_TRUE(pixelNear(picked, at.x(), at.y(), tinted)) << describe(picked.pixelColor(at));
        else
            EXPECT_TRUE(pixelNear(picked, at.x(), at.y(), background)) << row.name;
    }

    // A user rig: duplicated through the prompt.
    chooseFromMenu(fourth.id, "Duplicate\u2026");
    ASSERT_EQ(presenter.prompts().size(), 1u);
    EXPECT_EQ(presenter.prompts()[0].title, "Duplicate Rig");
    EXPECT_EQ(presenter.prompts()[0].initialName, fourth.name + " Copy");
    // Typed with stray blanks and a line break, to show that the prompt trims the name before the
    // store gets it.
    presenter.answerPrompt("  My Glide \n");
    ASSERT_EQ(duplicated.size(), 1u);
    const RigEntry copy = duplicated[0];
    EXPECT_EQ(copy.name(), "My Glide");
    // The duplicate has an id of its own outside the catalogue; otherwise it would be listed as a
    // starter.
    EXPECT_FALSE(FactoryRigLibrary::isFactory(copy.id()));
    // Duplicating does not switch to the new rig in this set-up, so the test loads it and marks it
    // current. That is what moves the sidebar to the player's tab.
    rig.fuzzmoor->loadRig(copy.state(), true);
    rig.fuzzmoor->assignCurrentRigID(copy.id());
    pump();
    EXPECT_EQ(sidebar->tab(), RigTab::mine);
    const std::optional<Row> copyRow = rowOf(copy.id());
    ASSERT_TRUE(copyRow.has_value());
    EXPECT_EQ(copyRow->name, "My Glide");
    EXPECT_EQ(copyRow->caption, fuzzmoor::ui::rowDateText(copy.savedAt()));
    EXPECT_TRUE(copyRow->current);
    // Writes are deferred, so the folder may lag behind the rows until this returns.
    store->flushPendingWrites();
    EXPECT_TRUE(std::filesystem::exists(libraryFolder() / RigLibraryStore::fileName(copy)));
    grab(window, "duplicated");

    // Renamed: the row and the folder show only the new name.
    chooseFromMenu(copy.id(), "Rename\u2026");
    // One prompt again: the answered Duplicate prompt has gone.
    ASSERT_EQ(presenter.prompts().size(), 1u);
    EXPECT_EQ(presenter.prompts()[0].initialName, "My Glide");
    presenter.answerPrompt("Glide Wall Two");
    pump();
    EXPECT_EQ(rowNames(), std::vector<std::string>{"Glide Wall Two"});
    store->flushPendingWrites();
    EXPECT_TRUE(std::filesystem::exists(libraryFolder() / RigLibraryStore::fileName(copy.id(), "Glide Wall Two")));
    // The local copy still has its old name, so this is the old file's path. A rename that left
    // that file behind would keep two files for one rig.
    EXPECT_FALSE(std::filesystem::exists(libraryFolder() / RigLibraryStore::fileName(copy)));
    grab(window, "renamed");
}

TEST_F(RigLibrarySidebarTest, ADropReordersTheSetListAndItSurvivesARestart) {
    const RigEntry a = sampleEntry("A", 1, 0);
    const RigEntry b = sampleEntry("B", 2, 1);
    const RigEntry c = sampleEntry("C", 3, 2);
    makeLibrary({a, b, c});
    makeSidebar();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"A", "B", "C"}));
    // A drag carries the rig's id as plain text, which is the form the drop side parses.
    EXPECT_EQ(RigLibrarySidebarView::mimeDataFor(a)->text().toStdString(), a.id().toString());

    // A is taken out of A, B, C and put back directly before C, which gives B, A, C.
    EXPECT_TRUE(dropText(*rowOf(c.id()), RigLibrarySidebarView::mimeDataFor(a)->text()));
    pump();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"B", "A", "C"}));
    store->flushPendingWrites();
    // A second store on the same folder plays the part of a restart: it knows just what was
    // flushed to disk.
    RigLibraryStore fresh(libraryFolder(), false, storeOptions());
    fresh.start();
    settle(fresh, rig.main());
    EXPECT_EQ(idsOf(fresh.entries()), (std::vector{b.id(), a.id(), c.id()}));
    grab(window, "reordered");
}

TEST_F(RigLibrarySidebarTest, ShareWritesTheRigAndOffersACopyAndItsFolder) {
    const RigEntry glide = sampleEntry("My Glide", 1, 0);
    makeLibrary({glide});
    makeSidebar();
    chooseFromMenu(glide.id(), "Share\u2026");
    ASSERT_EQ(presenter.alerts().size(), 1u);
    EXPECT_EQ(presenter.alerts()[0].title, "Share \u201CMy Glide\u201D");
    EXPECT_EQ(presenter.alerts()[0].text, "The rig is ready to share as My_Glide.fuzzmoor.");
    std::vector<std::filesystem::path> shared;
    // Each share writes into a folder of its own, so one entry here means one share. The file's
    // path is built from the folder and the expected name, and reading it below proves that it
    // exists.
    for (const auto& folder : std::filesystem::directory_iterator(shareTemporary.path()))
        shared.push_back(folder.path() / "My_Glide.fuzzmoor");
    ASSERT_EQ(shared.size(), 1u);
    // rfind with position 0 is a starts-with test; the rest of the folder name is left open.
    EXPECT_EQ(shared[0].parent_path().filename().string().rfind("FuzzmoorShare-", 0), 0u);
    const std::string bytes = readFileBytes(shared[0]);

    // Another library imports exactly the shared rig.
    TempFolder elsewhere;
    RigLibraryStore other(elsewhere / "Rigs", false, storeOptions());
    other.start();
    settle(other, rig.main());
    // The return value is the number of rigs taken in.
    EXPECT_EQ(other.importArchive(bytes, "Imported"), 1);
    ASSERT_EQ(other.entries().size(), 1u);
    const RigEntry& imported = other.entries()[0];
    // The id survives the trip, so an imported rig is the same rig and not a new one with the same
    // contents.
    EXPECT_EQ(imported.id(), glide.id());
    EXPECT_EQ(imported.name(), glide.name());
    EXPECT_EQ(imported.savedAt(), glide.savedAt());
    EXPECT_EQ(imported.state(), glide.state());

    // Save a Copy: a byte-identical file where the player chose.
    presenter.press("Save a Copy\u2026");
    ASSERT_EQ(presenter.choosers().size(), 1u);
    EXPECT_EQ(presenter.choosers()[0].suggestedName, "My_Glide.fuzzmoor");
    EXPECT_EQ(presenter.choosers()[0].nameFilters, std::vector<std::string>{"Fuzzmoor rigs (*.fuzzmoor)"});
    const auto copy = elsewhere / "copy.fuzzmoor";
    presenter.answerChooser(copy.string());
    EXPECT_EQ(readFileBytes(copy), bytes);

    // Show in Folder, from a second share, which makes a folder of its own.
    chooseFromMenu(glide.id(), "Share\u2026");
    presenter.press("Show in Folder");
    ASSERT_EQ(desktop->opened.size(), 1u);
    // A second share must not reuse the first folder, whose file the player may still be using.
    EXPECT_NE(desktop->opened[0], shared[0].parent_path());
    EXPECT_EQ(readFileBytes(desktop->opened[0] / "My_Glide.fuzzmoor"), bytes);
    std::size_t folders = 0;
    // The loop variable is there just to count, hence the attribute that silences the unused
    // warning.
    for ([[maybe_unused]] const auto& folder : std::filesystem::directory_iterator(shareTemporary.path())) ++folders;
    EXPECT_EQ(folders, 2u);
}

TEST_F(RigLibrarySidebarTest, ARefusingDiskRaisesOneAlertPerEditAndKeepsTheOldFiles) {
    // Has to be in place before the library is made, because the store gets its files through the
    // options. It behaves normally until refuse() is called, so the three rigs are written first.
    auto refusing = std::make_shared<RefusingRigFiles>();
    files = refusing;
    const RigEntry a = sampleEntry("A", 1, 0);
    const RigEntry b = sampleEntry("B", 2, 1);
    const RigEntry c = sampleEntry("C", 3, 2);
    makeLibrary({a, b, c});
    makeSidebar();
    fuzzmoor::ui::LibraryFailureAlerts alerts(*store, presenter);
    // Taken while writes still succeed; the test's last comparison sets the folder against this
    // picture.
    const auto before = folderBytes(libraryFolder());
    ASSERT_EQ(before.size(), 3u);

    LogCapture log;
    refusing->refuse();
    // The new order is B, A, C, so B goes from place 1 to 0 and A from 0 to 1. Two rigs change,
    // yet the player gets one alert for the drop, and it names B.
    EXPECT_TRUE(dropText(*rowOf(c.id()), RigLibrarySidebarView::mimeDataFor(a)->text()));
    pump();
    chooseFromMenu(c.id(), "Rename\u2026");
    presenter.answerPrompt("C renamed");
    pump();

    ASSERT_EQ(presenter.alerts().size(), 1u) << "the second waits for the first";
    EXPECT_EQ(presenter.alerts()[0].title, "Couldn\u2019t Save Rig");
    EXPECT_NE(presenter.alerts()[0].text.find("\u201CB\u201D could not be written"), std::string::npos)
        << presenter.alerts()[0].text;
    presenter.press("OK");
    // Closing the first alert brings up the one that was waiting, for the rename.
    ASSERT_EQ(presenter.alerts().size(), 1u);
    EXPECT_EQ(presenter.alerts()[0].title, "Couldn\u2019t Save Rig");
    EXPECT_NE(presenter.alerts()[0].text.find("\u201CC renamed\u201D"), std::string::npos);
    presenter.press("OK");
    EXPECT_TRUE(presenter.alerts().empty());

    // Neither failed edit may damage what was stored: same names, same bytes.
    EXPECT_EQ(folderBytes(libraryFolder()), before);
    bool logged = false;
    for (const std::string& line : log.lines()) logged |= line.rfind("[RigLibraryStore] save write failed: ", 0) == 0;
    EXPECT_TRUE(logged);
}

// ---- The column's parts --------------------------------------------------------------

TEST_F(RigLibrarySidebarTest, MoveUpSwapsWithTheNeighbouringUserRigAcrossHiddenStarters) {
    const RigEntry u1 = sampleEntry("U1", 1, 0);
    // Sort index 1 puts the starter between the two user rigs in the library, although the
    // player's tab does not show it.
    const RigEntry s1 = starter(0, 1);
    const RigEntry u2 = sampleEntry("U2", 2, 2);
    makeLibrary({u1, s1, u2});
    makeSidebar();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"U1", "U2"}));
    chooseFromMenu(u2.id(), "Move Up");
    pump();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"U2", "U1"}));
    // The user rigs have traded places 0 and 2 and the starter is still at 1. A swap with the
    // direct neighbour would have given U1, U2, S1 and changed nothing the player can see.
    EXPECT_EQ(idsOf(store->entries()), (std::vector{u2.id(), s1.id(), u1.id()}));
}

TEST_F(RigLibrarySidebarTest, TheCloudIndicatorSaysWhereTheRigsAre) {
    // Three states from two flags. Just the middle one, where a cloud exists but is not in use,
    // makes a click ask for the status.
    const struct {
        const char* why;
        bool supported;
        bool inCloud;
        const char* icon;
        int calls;
    } rows[] = {
        {"this computer", false, false, "internaldrive", 0},
        {"cloud unavailable", true, false, "icloud.slash", 1},
        {"in the cloud", true, true, "icloud", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        // The old view refers to the store that makeStore is about to replace, so it has to go
        // first, and the pointer is cleared so the destructor does not delete it twice.
        delete sidebar;
        sidebar = nullptr;
        calls.clear();
        RigLibraryStoreOptions options = storeOptions();
        options.cloudSupported = row.supported;
        makeStore(options, row.inCloud);
        makeSidebar();
        auto* indicator = sidebar->findChild<QToolButton*>("cloudIndicator");
        ASSERT_NE(indicator, nullptr);
        EXPECT_EQ(indicator->property("iconName").toString().toStdString(), row.icon);
        EXPECT_TRUE(brellin::ui::IconRegistry::has(row.icon));
        indicator->click();
        // Indexing the map adds a zero for a missing name, so a click that called nothing reads as
        // 0.
        EXPECT_EQ(calls["cloud"], row.calls);
        const std::string help = indicator->toolTip().toStdString();
        if (!row.supported) {
            EXPECT_EQ(help, std::string(fuzzmoor::ui::PlatformTexts::localStorageHelpPrefix) + libraryFolder().string());
        } else if (!row.inCloud) {
            EXPECT_EQ(help, fuzzmoor::ui::PlatformTexts::cloudUnavailableHelp);
        }
    }
}

TEST_F(RigLibrarySidebarTest, ToolbarArchiveMenuAndTheEmptyStartersTabCallTheirClosures) {
    makeLibrary({});
    makeSidebar();
    // The buttons are found by object name, so renaming one in the view means changing it here as
    // well.
    for (const char* name : {"newButton", "saveButton", "saveAsButton"}) sidebar->findChild<QToolButton*>(name)->click();
    auto* archive = sidebar->findChild<QMenu*>("archiveMenu");
    ASSERT_NE(archive, nullptr);
    std::vector<std::string> titles;
    for (QAction* action : archive->actions()) {
        titles.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        // Triggers even Erase All, which does no harm here: the closures just count.
        if (!action->isSeparator()) action->trigger();
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Import Archive\u2026", "Export Archive\u2026", "-",
                                                "Restore Starter Rigs", "-", "Erase All Rigs\u2026"}));
    EXPECT_TRUE(archive->actions().back()->property("destructive").toBool());
    EXPECT_FALSE(archive->actions().front()->property("destructive").toBool());

    selectTab(RigTab::starters);
    auto* restore = sidebar->findChild<QToolButton*>("restoreStartersButton");
    ASSERT_NE(restore, nullptr);
    EXPECT_TRUE(restore->isVisible());
    // Restore can be reached from the archive menu and from this button, which is why its count
    // below is 2.
    restore->click();
    grab(window, "empty-starters");
    // Whole maps are compared, so a stray call under another name fails as well as a missing one.
    EXPECT_EQ(calls, (std::map<std::string, int>{{"new", 1}, {"save", 1}, {"saveAs", 1}, {"import", 1},
                                                 {"export", 1}, {"restore", 2}, {"eraseAll", 1}}));
}

TEST_F(RigLibrarySidebarTest, TheHighlightAndTabFollowTheCurrentRigFromElsewhere) {
    const RigEntry a = sampleEntry("A", 1, 0);
    const RigEntry b = sampleEntry("B", 2, 1);
    makeLibrary({a, b, starter(0), starter(1)});
    makeSidebar();
    for (const Row& row : sidebar->rows()) EXPECT_FALSE(row.current) << "no current rig, no tint";

    rig.fuzzmoor->assignCurrentRigID(b.id());
    pump();
    EXPECT_FALSE(rowOf(a.id())->current);
    EXPECT_TRUE(rowOf(b.id())->current);

    // The player may look at the other tab meanwhile.
    selectTab(RigTab::starters);
    EXPECT_EQ(sidebar->tab(), RigTab::starters);
    rig.fuzzmoor->assignCurrentRigID(a.id());
    // The change is picked up by queued work, not inside assignCurrentRigID, so the tab is still
    // the old one here.
    EXPECT_EQ(sidebar->tab(), RigTab::starters) << "not before the next pump";
    pump();
    EXPECT_EQ(sidebar->tab(), RigTab::mine);
    EXPECT_TRUE(rowOf(a.id())->current);
    EXPECT_FALSE(rowOf(b.id())->current);

    // A starter as current rig pulls the view the other way, back to the starters' tab.
    rig.fuzzmoor->assignCurrentRigID(FactoryRigLibrary::all()[1].id);
    pump();
    EXPECT_EQ(sidebar->tab(), RigTab::starters);
    EXPECT_TRUE(rowOf(FactoryRigLibrary::all()[1].id)->current);
    EXPECT_FALSE(rowOf(FactoryRigLibrary::all()[0].id)->current);
}

TEST_F(RigLibrarySidebarTest, DropsOnlyOnUserRowsAndOnlyRigIdsReorder) {
    auto counting = std::make_shared<CountingRigFiles>();
    files = counting;
    const RigEntry a = sampleEntry("A", 1, 0);
    const RigEntry b = sampleEntry("B", 2, 1);
    makeLibrary({a, b, starter(0)});
    makeSidebar();
    // Building the library has already written files, so later counts are compared with this
    // figure and not with zero.
    const int writes = counting->writes();
    // The row accepts the drop because it is text. That it names no rig comes out later, when no
    // new order is found, so nothing is written.
    EXPECT_TRUE(dropText(*rowOf(b.id()), "not a rig")) << "any text is taken";
    pump();
    EXPECT_EQ(counting->writes(), writes);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"A", "B"}));

    selectTab(RigTab::starters);
    const std::optional<Row> starterRow = rowOf(FactoryRigLibrary::all()[0].id);
    ASSERT_TRUE(starterRow.has_value());
    EXPECT_FALSE(starterRow->reorderable);
    // The text is a valid rig id, so the refusal must come from the row itself. It falls at the
    // enter event, before a drop is sent.
    EXPECT_FALSE(dropText(*starterRow, QString::fromStdString(a.id().toString())));
    pump();
    EXPECT_EQ(counting->writes(), writes);
}

TEST_F(RigLibrarySidebarTest, DeletingARowFromItsOwnMenuRebuildsSafely) {
    const RigEntry a = sampleEntry("A", 1, 0);
    const RigEntry b = sampleEntry("B", 2, 1);
    makeLibrary({a, b});
    makeSidebar();
    const std::optional<Row> row = rowOf(a.id());
    ASSERT_TRUE(row.has_value());
    // The row's own menu, popped up as a right click pops it, deletes the row's rig.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), row->widget->mapToGlobal(QPoint(5, 5)));
    // Sent straight to the row, so its own handler builds and shows the menu, unlike
    // chooseFromMenu, which asks the view for one.
    QApplication::sendEvent(row->widget, &click);
    processEvents();
    QMenu* menu = nullptr;
    // A popped-up menu is a window of its own and not a child that could be searched for from the
    // sidebar, so the visible top-level widgets are looked through.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* popup = qobject_cast<QMenu*>(top); popup && popup->isVisible()) menu = popup;
    ASSERT_NE(menu, nullptr);
    QAction* remove = menu->actions().back();
    EXPECT_EQ(remove->text().toStdString(), "Delete");
    // The rig is deleted while the menu of its own row is still open. The row must outlast this
    // call, which is why the rebuild comes with the pump below.
    remove->trigger();
    menu->close();
    pump();
    EXPECT_EQ(rowNames(), std::vector<std::string>{"B"});
}

TEST_F(RigLibrarySidebarTest, OnlyRowsNearTheVisiblePartExist) {
    std::vector<RigEntry> many;
    // Sort index and name rise together, from Rig 1000 to Rig 1119, so the first and last row can
    // be told by name.
    for (int i = 0; i < 120; ++i)
        many.emplace_back(platform::Uuid::random(), "Rig " + std::to_string(1000 + i), dateAt(1700000000.0 + i),
                          smallRig(100.0), i);
    makeLibrary(many);
    makeSidebar();
    const std::size_t atTop = sidebar->rows().size();
    // Loose bounds on purpose: more than 10 rows fill the 760-pixel window, and fewer than 60 of
    // 120 shows that the list does not build them all.
    EXPECT_GT(atTop, 10u);
    EXPECT_LT(atTop, 60u);
    EXPECT_EQ(sidebar->rows().front().name, "Rig 1000");
    QScrollBar* bar = sidebar->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    processEvents();
    // Scrolling must let go of the rows left behind; if they piled up, the count would pass the
    // limit here.
    EXPECT_LT(sidebar->rows().size(), 60u);
    EXPECT_EQ(sidebar->rows().back().name, "Rig 1119");
    grab(window, "scrolled-to-the-end");
}

}  // namespace
}  // namespace fuzzmoor::test
