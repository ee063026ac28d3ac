#include "FuzzmoorBuilder/AppDelegate.h"
#include "FuzzmoorBuilder/CommandLine.h"
#include "FuzzmoorBuilder/DisplayCheck.h"
#include "FuzzmoorBuilder/MainLoop.h"
#include "FuzzmoorBuilder/SingleInstance.h"
#include "FuzzmoorBuilder/StartReport.h"
#include "FuzzmoorBuilder/StartTiming.h"
#include "FuzzmoorBuilder/WindowSession.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The system libraries under the window (fontconfig, the D-Bus client Qt
// opens) keep allocations for the life of the process; a sanitizer build's
// leak check at exit would blame the application for them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
#endif

int main(int argc, char** argv) {
    // The arguments first: asking for the usage or the version starts nothing.
    const fuzzmoor::CommandLine command = fuzzmoor::CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.action) {
    case fuzzmoor::CommandLine::Action::help:
        std::fputs(fuzzmoor::usageText().c_str(), stdout);
        return 0;
    case fuzzmoor::CommandLine::Action::version:
        std::fputs(fuzzmoor::versionText().c_str(), stdout);
        return 0;
    case fuzzmoor::CommandLine::Action::refuse:
        std::fprintf(stderr, "[FuzzmoorBuilder] unknown argument \"%s\"\n\n%s", command.refused.c_str(),
                     fuzzmoor::usageText().c_str());
        return 2;
    case fuzzmoor::CommandLine::Action::run: break;
    }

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

    const bool windowed = !command.headless && !fuzzmoor::missingDisplay();
    if (command.headless)
        platform::logLine("[FuzzmoorBuilder] --headless: running without a window; Ctrl+C quits.");
    else if (!windowed)
        platform::logLine("[FuzzmoorBuilder] no display: running without a window; Ctrl+C quits.");

    platform::MainExecutor::install(std::make_shared<platform::MainExecutor>(platform::SystemClock::shared()));
    // The Qt application exists before the rig, on the thread that runs the
    // main executor, and goes after it.
    std::unique_ptr<fuzzmoor::WindowSession> window;
    const std::vector<std::filesystem::path> documents(command.documents.begin(), command.documents.end());
    if (windowed) {
        window = std::make_unique<fuzzmoor::WindowSession>(argc, argv);
        // A window is open already: it takes the documents, and this start ends.
        if (fuzzmoor::SingleInstance::handOver(fuzzmoor::SingleInstance::defaultName(), documents)) {
            window.reset();
            ::close(quitFd);
            return 0;
        }
    }
    auto delegate = std::make_unique<fuzzmoor::AppDelegate>(fuzzmoor::AppDelegate::Options{.window = windowed});
    delegate->finishLaunching();
    if (!windowed) fuzzmoor::reportStartTiming("launched");
    std::unique_ptr<fuzzmoor::SingleInstance> instance;
    if (windowed) {
        instance = std::make_unique<fuzzmoor::SingleInstance>();
        if (!instance->listen(fuzzmoor::SingleInstance::defaultName(),
                              [&delegate](std::vector<std::filesystem::path> handed) {
                                  delegate->openDocuments(handed);
                                  delegate->raiseMainWindow();
                              }))
            platform::logLine("[FuzzmoorBuilder] a second start cannot reach this window: the local socket could not be made");
    }
    delegate->openDocuments(documents);
    // The window's Start button starts the engine; without one it starts now.
    if (!windowed && !delegate->start()) {
        delegate.reset();
        return 1;
    }
    if (window)
        window->run(*delegate, quitFd);
    else
        fuzzmoor::runMainLoop(platform::MainExecutor::current(), quitFd, wake);
    instance.reset();
    delegate->terminate();
    delegate.reset();
    window.reset();
    ::close(quitFd);
    return 0;
}
