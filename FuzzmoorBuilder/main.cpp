#include "FuzzmoorBuilder/AppDelegate.h"
#include "FuzzmoorBuilder/MainLoop.h"
#include "FuzzmoorBuilder/StartReport.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>

int main() {
    // Blocked before any thread exists, so every thread inherits the mask and
    // the two signals only ever arrive through the descriptor: nothing runs in
    // a signal handler. A signal ignored by whoever started us would be
    // discarded instead of waiting for the descriptor, so both go back to
    // their default action first.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    sigaddset(&quitSignals, SIGINT);
    sigaddset(&quitSignals, SIGTERM);
    if (pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr) != 0) return 1;
    const int quitFd = ::signalfd(-1, &quitSignals, SFD_CLOEXEC);
    if (quitFd < 0) {
        platform::logErrorLine(fuzzmoor::noDescriptorsLine(std::strerror(errno)));
        return 1;
    }

    std::string noWake;
    const auto wake = fuzzmoor::makeMainLoopWake(noWake);
    if (!wake) {
        platform::logErrorLine(fuzzmoor::noDescriptorsLine(noWake));
        return 1;
    }

    platform::MainExecutor::install(std::make_shared<platform::MainExecutor>(platform::SystemClock::shared()));
    auto delegate = std::make_unique<fuzzmoor::AppDelegate>();
    delegate->finishLaunching();
    if (!delegate->start()) {
        delegate.reset();
        return 1;
    }
    fuzzmoor::runMainLoop(platform::MainExecutor::current(), quitFd, wake);
    delegate->terminate();
    delegate.reset();
    ::close(quitFd);
    return 0;
}
