#include "FuzzmoorBuilder/WindowSession.h"

#include "BrellinFuzzmoorUI/KitWindow.h"
#include "BrellinUI/BrellinWindow.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/QtMainExecutorDriver.h"
#include "FuzzmoorBuilder/AppDelegate.h"
#include "Platform/MainExecutor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

namespace fuzzmoor {

WindowSession::WindowSession(int& argc, char** argv) : _application(std::make_unique<QApplication>(argc, argv)) {
    QCoreApplication::setApplicationName("Fuzzmoor Builder");
    brellin::ui::applyHouseStyle(*_application);
}

WindowSession::~WindowSession() = default;

void WindowSession::run(AppDelegate& delegate, int quitFd) {
    brellin::ui::QtMainExecutorDriver driver(platform::MainExecutor::current());
    QSocketNotifier quitSignals(quitFd, QSocketNotifier::Read);
    QObject::connect(&quitSignals, &QSocketNotifier::activated, _application.get(), [&quitSignals] {
        quitSignals.setEnabled(false);
        QCoreApplication::quit();
    });
    {
        ui::KitWindow kit(delegate.engine(), delegate.fuzzmoor());
        kit.open();
        QApplication::exec();
        kit.window().close();
    }
    // The window and its views go now, while the rig they watch still runs:
    // nothing of the window outlives the quit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace fuzzmoor
