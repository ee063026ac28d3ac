/*
 * Owns the Qt application and runs its event loop until a quit is asked for, by the descriptor or
 * from within Qt. The constructor names and styles the application, so a session has to exist
 * before any widget is made.
 */
#include "FuzzmoorBuilder/WindowSession.h"

#include "BrellinFuzzmoor/Version.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/QtMainExecutorDriver.h"
#include "FuzzmoorBuilder/AppDelegate.h"
#include "Platform/MainExecutor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <string>

namespace fuzzmoor {

WindowSession::WindowSession(int& argc, char** argv) : _application(std::make_unique<QApplication>(argc, argv)) {
    QCoreApplication::setApplicationName(QString::fromUtf8(applicationName.data(), static_cast<qsizetype>(applicationName.size())));
    // Passed on with its length, as a string_view need not end in a null byte.
    const std::string_view version = applicationVersion();
    QCoreApplication::setApplicationVersion(QString::fromUtf8(version.data(), static_cast<qsizetype>(version.size())));
    brellin::ui::applyHouseStyle(*_application);
}

WindowSession::~WindowSession() = default;

void WindowSession::run(AppDelegate& delegate, int quitFd) {
    brellin::ui::QtMainExecutorDriver driver(platform::MainExecutor::current());
    QSocketNotifier quitSignals(quitFd, QSocketNotifier::Read);
    QObject::connect(&quitSignals, &QSocketNotifier::activated, _application.get(), [&quitSignals] {
        // Nothing here reads the descriptor, so it stays readable; left enabled, the notifier
        // would fire again on each turn of the loop.
        quitSignals.setEnabled(false);
        QCoreApplication::quit();
    });
    QApplication::exec();
    // The windows and their views go now, while the rig they watch still
    // runs: nothing of them outlives the quit.
    delegate.closeWindows();
}

}  // namespace fuzzmoor
