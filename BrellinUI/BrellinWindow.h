#pragma once
// Puts one view in a top-level window of its own: titled, closable,
// minimisable and resizable, its content area exactly width x height,
// centred on the primary screen, raised and active. A wrapper can show its
// view any number of times: every open() replaces the window it holds. When
// the user closes the window the wrapper forgets it, so window() tells the
// owner whether it is still on screen; a close the wrapper makes itself is
// never reported back to it.
//
// Main thread only. The wrapper owns its window; a wrapper destroyed while
// its window is open hands the window over to Qt, which keeps it on screen
// until the user closes it.
#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace brellin::ui {

class BrellinWindow {
public:
    BrellinWindow(std::string title, int width, int height);
    ~BrellinWindow();
    BrellinWindow(const BrellinWindow&) = delete;
    BrellinWindow& operator=(const BrellinWindow&) = delete;

    /// Shows the view `content` makes (the window takes it) in a fresh
    /// window, closing the one held before without telling this wrapper.
    void open(const std::function<QWidget*()>& content);
    /// Closes the window held, if any, without telling this wrapper.
    void close();
    /// The window on screen, or null before the first open and after any close.
    QWidget* window() const;

    const std::string& title() const { return _title; }
    int width() const { return _width; }
    int height() const { return _height; }

private:
    class CloseWatch;

    /// Detaches the close watch, then closes `window` and deletes it later:
    /// never inside an event handler of its own.
    static void dispose(QWidget* window);

    std::string _title;
    int _width;
    int _height;
    std::unique_ptr<CloseWatch> _watch;
};

}  // namespace brellin::ui
