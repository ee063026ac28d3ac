#pragma once
// The application with its main window, in process, for the window's tests.
#include "BrellinFuzzmoorUI/MainWindow/ContentColumn.h"
#include "BrellinFuzzmoorUI/MainWindow/FuzzmoorBuilderView.h"
#include "BrellinFuzzmoorUI/Board/BoardFlowView.h"
#include "BrellinUI/BrellinWindow.h"
#include "FuzzmoorBuilder/AppDelegate.h"
#include "FuzzmoorBuilder/ApplicationMenu.h"
#include "Platform/StandardFolders.h"
#include "tests/BrellinFuzzmoor/RigLibrary/RigLibraryFixtures.h"
#include "tests/FuzzmoorBuilder/AppRig.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/FakePresenter.h"
#include "tests/support/ui/UiTest.h"

#include <QApplication>
#include <QKeyEvent>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fuzzmoor::test {

/// The application with its main window on the stepping device, in folders
/// of the test's own, its alerts and choosers through a fake presenter;
/// launched, its library loaded, its window active.
class WindowedAppTest : public UiTest {
protected:
    void SetUp() override { launch(); }

    /// Makes the delegate on the rig's device and folders, launches it and
    /// activates its window (again after a restart).
    void launch() {
        AppDelegate& made = rig.makeDelegate(
            {.folders = foldersUnder(folders.path()),
             .libraryFiles = libraryFiles,
             .window = true,
             .presenter = &presenter});
        made.finishLaunching();
        // The library loads once the window's first frame is painted.
        processEvents();
        settle(made.library(), rig.main);
        processEvents();
        QWidget* window = made.window().window();
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        QApplication::setActiveWindow(window);
        processEvents();
    }

    /// Quits as closing the main window does: the windows go, then the
    /// delegate's quit (autosave, queued library writes, engine stopped).
    void quit() {
        rig.delegate->closeWindows();
        rig.delegate->terminate();
        rig.delegate.reset();
    }

    AppDelegate& delegate() { return *rig.delegate; }
    ApplicationMenu& menu() { return *delegate().menu(); }
    std::shared_ptr<Fuzzmoor> fuzzmoor() { return delegate().fuzzmoor(); }
    QWidget& flowEditor() { return *delegate().mainView()->contentColumn()->flowView(); }

    /// A key press at the widget with the focus, as the window system sends it.
    static void press(QWidget& focus, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers,
                      quint32 nativeScanCode) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, nativeScanCode, 0, 0, text);
        QApplication::sendEvent(&focus, &event);
    }

    TempFolder folders;
    /// The library's file layer; none: the file system.
    std::shared_ptr<RigFiles> libraryFiles;
    AppRig rig;
    FakePresenter presenter;
};

}  // namespace fuzzmoor::test
