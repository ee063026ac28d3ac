#pragma once
// The application's main thread until the window's event loop takes over:
// it sleeps until work is posted to the main executor or one of its timers
// falls due, pumps, and goes back to sleep, until the quit descriptor turns
// readable (a signalfd for SIGINT and SIGTERM in the application).

#include <memory>
#include <string>

namespace platform {
class MainExecutor;
}

namespace fuzzmoor {

/// The descriptor the loop sleeps on for posted work. Made before the
/// application touches a device or a file, so that a process with no
/// descriptor to spare says so and ends before it plays, rather than failing
/// half way.
class MainLoopWake;
/// The wake descriptor, or null with the system's reason in `failure`.
std::shared_ptr<MainLoopWake> makeMainLoopWake(std::string& failure);

/// Runs on `executor`'s main thread, pumping it whenever work is posted or a
/// timer falls due on its clock, and returns once `quitFd` is readable. Work
/// posted before the call runs first. The executor's wake handler is this
/// loop's while it runs and none afterwards. Reads nothing from `quitFd`.
/// Sleeps on `wake`, or on a descriptor of its own when none is given (which
/// throws std::system_error when it cannot be made).
void runMainLoop(platform::MainExecutor& executor, int quitFd, std::shared_ptr<MainLoopWake> wake = nullptr);

}  // namespace fuzzmoor
