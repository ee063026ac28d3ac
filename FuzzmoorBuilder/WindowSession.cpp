#include "FuzzmoorBuilder/WindowSession.h"

#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/KitWindow.h"
#include "BrellinSynth/Drivers/CoreAudioDriver.h"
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
        brellin::CoreAudioDriver& device = delegate.coreDriver();
        ui::KitWindow kit(delegate.engine(), delegate.fuzzmoor(), delegate.undoCoordinator(),
                          {.hardwareSampleRate = [&device] { return device.deviceSampleRate(); },
                           // The chosen channel counts are kept with the rig.
                           .onConfigApplied = [fuzzmoor = std::weak_ptr<Fuzzmoor>(delegate.fuzzmoor())] {
                               if (const auto rig = fuzzmoor.lock()) RigStore::save(*rig);
                           },
                           .midiController = delegate.midiController()});
        kit.open();
        QApplication::exec();
        kit.window().close();
    }
    // The window and its views go now, while the rig they watch still runs:
    // nothing of the window outlives the quit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace fuzzmoor
