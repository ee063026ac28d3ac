#pragma once
// The application with a window: the Qt application in the house style, the
// main executor run from its event loop and the quit signals watched on that
// loop. The delegate opens its main window when launching finishes; the loop
// ends on SIGINT or SIGTERM or once the last window is closed, and the caller
// then quits as it does without a window.
#include <memory>

class QApplication;

namespace fuzzmoor {

class AppDelegate;

class WindowSession {
public:
    /// Makes the Qt application on the calling thread, the executor's main thread.
    WindowSession(int& argc, char** argv);
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    /// Runs the event loop until a quit signal arrives on `quitFd` (which it
    /// does not read) or the last window is closed. The delegate's windows
    /// are gone when it returns.
    void run(AppDelegate& delegate, int quitFd);

private:
    std::unique_ptr<QApplication> _application;
};

}  // namespace fuzzmoor
