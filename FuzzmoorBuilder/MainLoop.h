#pragma once
// The application's main thread until the window's event loop takes over:
// it sleeps until work is posted to the main executor or one of its timers
// falls due, pumps, and goes back to sleep, until the quit descriptor turns
// readable (a signalfd for SIGINT and SIGTERM in the application).

namespace platform {
class MainExecutor;
}

namespace fuzzmoor {

/// Runs on `executor`'s main thread, pumping it whenever work is posted or a
/// timer falls due on its clock, and returns once `quitFd` is readable. Work
/// posted before the call runs first. The executor's wake handler is this
/// loop's while it runs and none afterwards. Reads nothing from `quitFd`.
void runMainLoop(platform::MainExecutor& executor, int quitFd);

}  // namespace fuzzmoor
