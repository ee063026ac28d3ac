#pragma once
// The application with a window: the Qt application in the house style, the
// main executor run from its event loop, the quit signals watched on that
// loop, and the kit window on the delegate's engine and rig. The loop ends on
// SIGINT or SIGTERM or when the user closes the window; the caller then quits
// as it does without a window.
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

    /// Opens the window and runs the event loop until a quit signal arrives on
    /// `quitFd` (which it does not read) or the window is closed. Everything
    /// the window held is gone when it returns.
    void run(AppDelegate& delegate, int quitFd);

private:
    std::unique_ptr<QApplication> _application;
};

}  // namespace fuzzmoor
