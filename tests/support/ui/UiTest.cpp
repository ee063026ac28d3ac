/*
 * Sets up Qt for view tests and turns widgets into images. The fixture's constructor makes the
 * application before a test body can create widgets, which need one. Both show and grab drain Qt's
 * queues, so pending work is done before pixels are read.
 */
#include "tests/support/ui/UiTest.h"

#include "BrellinUI/Foundation/HouseStyle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>

namespace fuzzmoor::test {

QApplication& uiApplication() {
    static QApplication* application = [] {
        // The tests run offscreen unless told otherwise, at one pixel per point.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Qt reads these while the application is constructed, so they have to be set first.
        setenv("QT_SCALE_FACTOR", "1", 1);
        unsetenv("QT_SCREEN_SCALE_FACTORS");
        // QApplication keeps references to argc and argv, so they must live as long as it does.
        static int argc = 1;
        static char name[] = "fuzzmoor-ui-tests";
        static char* argv[] = {name, nullptr};
        auto* made = new QApplication(argc, argv);  // kept for the whole process
        brellin::ui::applyHouseStyle(*made);
        return made;
    }();
    return *application;
}

std::filesystem::path uiArtifactsFolder() { return FUZZMOOR_UI_ARTIFACTS_DIR; }

UiTest::UiTest() { uiApplication(); }

// Runs before the _main member is destroyed, so late events still find the executor alive.
UiTest::~UiTest() { processEvents(); }

void UiTest::show(QWidget& widget, QSize size) {
    widget.resize(size);
    widget.show();
    processEvents();
}

void UiTest::processEvents() {
    // processEvents leaves deferred deletions queued when no event loop is running, hence the
    // explicit sends; the second catches those requested by the handlers just run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QImage UiTest::grab(QWidget& widget, const std::string& name) {
    processEvents();
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string file = name + ".png";
    if (test != nullptr) file = std::string(test->test_suite_name()) + "." + test->name() + "." + file;
    // Parameterised names carry slashes.
    for (char& c : file)
        if (c == '/') c = '_';
    std::filesystem::create_directories(uiArtifactsFolder());
    const auto path = uiArtifactsFolder() / file;
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG")) << "could not write " << path;
    return image;
}

}  // namespace fuzzmoor::test
