#pragma once
// A board component alone in a window of its own, as a host would show it:
// laid out and painted when made; closed and deleted with this object, so a
// view declared after the rig it shows goes before the rig.
//
//   const HostedView<PedalBoardView> view({600, 360}, [&] { return new PedalBoardView(board); });
//   grab(view.window(), "start");
#include "BrellinUI/BrellinWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPoint>
#include <QSize>
#include <QWidget>

#include <functional>

namespace fuzzmoor::test {

template <class View>
class HostedView {
public:
    HostedView(QSize size, const std::function<View*()>& make)
        : _window("Board component", size.width(), size.height()) {
        _window.open([&] { return _view = make(); });
        QCoreApplication::processEvents();
    }
    ~HostedView() {
        _window.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    HostedView(const HostedView&) = delete;
    HostedView& operator=(const HostedView&) = delete;

    View& operator*() const { return *_view; }
    View* operator->() const { return _view; }
    QWidget& window() const { return *_window.window(); }
    /// `widget`'s top-left corner in the window.
    QPoint at(const QWidget& widget) const { return widget.mapTo(_window.window(), QPoint(0, 0)); }

private:
    brellin::ui::BrellinWindow _window;
    View* _view = nullptr;
};

}  // namespace fuzzmoor::test
