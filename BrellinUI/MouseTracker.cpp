#include "BrellinUI/MouseTracker.h"

#include "BrellinUI/Foundation/Poller.h"
#include "Platform/MainExecutor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QObject>
#include <QScreen>

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <utility>

namespace brellin::ui {

namespace {

static_assert(x11LeftButtonMask == Button1Mask);

/// The primary screen's rectangle in the given unit of pixels; none without one.
std::optional<ScreenRect> primaryScreen(bool devicePixels) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return std::nullopt;
    const QRect area = screen->geometry();
    const double scale = devicePixels ? screen->devicePixelRatio() : 1.0;
    return ScreenRect{area.x() * scale, area.y() * scale, area.width() * scale, area.height() * scale};
}

/// Moves and left-button changes over the application's own windows, from
/// an event filter on the application: what is seen where no desktop-wide
/// view exists, and what synthesised presses (which never reach the X
/// server) leave.
class ApplicationPointerWatch final : public QObject {
public:
    using Moved = std::function<void(QPointF global)>;
    using Left = std::function<void(bool down)>;

    ApplicationPointerWatch(Moved moved, Left left) : _moved(std::move(moved)), _left(std::move(left)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseMove:
            // Moves and drags with any button held; a widget's move may be
            // seen again on its parents, which tells the same position.
            if (_moved) _moved(static_cast<QMouseEvent*>(event)->globalPosition());
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) _left(true);
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) _left(false);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Moved _moved;
    Left _left;
};

/// The whole desktop's pointer, polled from an X connection of its own; the
/// button is down while X says so or a press on our own windows holds it.
class X11PointerSource final : public PointerSource {
public:
    explicit X11PointerSource(Display* display) : _display(display) {}
    ~X11PointerSource() override {
        _readers.stop();
        _poll.stop();
        _watch.reset();
        XCloseDisplay(_display);
    }

    void start(MouseTracker& tracker) override {
        _watch = std::make_unique<ApplicationPointerWatch>(nullptr, [this, &tracker](bool down) {
            _applicationLeft = down;
            tracker.leftButtonChanged(_x11Left || _applicationLeft);
        });
        // Each question is a round trip to the X server and each tick a
        // wake of the main thread: with no mouse generator alive nobody
        // reads the answers, so the poll runs only while one is, and a
        // slower look at the generators starts and stops it.
        _readers.start(std::chrono::milliseconds(MouseTracker::readerCheckMilliseconds), [this, &tracker] {
            const bool wanted = MouseInput::readerCount() > 0;
            if (wanted && !_poll.isRunning())
                _poll.start(std::chrono::milliseconds(MouseTracker::pollMilliseconds), [this, &tracker] { read(tracker); });
            else if (!wanted && _poll.isRunning())
                _poll.stop();
        });
    }

private:
    void read(MouseTracker& tracker) {
        Window root = 0;
        Window child = 0;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned mask = 0;
        // False: the pointer is on another X screen, where root coordinates
        // mean nothing here.
        if (!XQueryPointer(_display, DefaultRootWindow(_display), &root, &child, &rootX, &rootY, &windowX, &windowY,
                           &mask))
            return;
        if (const auto screen = primaryScreen(true)) tracker.pointerMoved(rootX, rootY, *screen);
        _x11Left = leftButtonFromMask(mask) != 0.0;
        tracker.leftButtonChanged(_x11Left || _applicationLeft);
    }

    Display* _display;
    Poller _poll;
    Poller _readers;
    std::unique_ptr<ApplicationPointerWatch> _watch;
    bool _x11Left = false;
    bool _applicationLeft = false;
};

/// Where no X11 display is: the application's own windows only, and the
/// last position kept when the pointer leaves them.
class ApplicationPointerSource final : public PointerSource {
public:
    void start(MouseTracker& tracker) override {
        _watch = std::make_unique<ApplicationPointerWatch>(
            [&tracker](QPointF global) {
                if (const auto screen = primaryScreen(false)) tracker.pointerMoved(global.x(), global.y(), *screen);
            },
            [&tracker](bool down) { tracker.leftButtonChanged(down); });
    }

private:
    std::unique_ptr<ApplicationPointerWatch> _watch;
};

}  // namespace

MouseTracker::MouseTracker() = default;
MouseTracker::~MouseTracker() = default;

const std::shared_ptr<MouseTracker>& MouseTracker::shared() {
    // Never destroyed: the registry and the render may read it up to the
    // very end, and its source must not outlive the application at exit.
    static const auto* tracker = new std::shared_ptr<MouseTracker>(std::make_shared<MouseTracker>());
    return *tracker;
}

void MouseTracker::installShared() { shared()->install(&MouseTracker::systemPointerSource); }

std::unique_ptr<PointerSource> MouseTracker::systemPointerSource() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto source = x11PointerSource()) return source;
    }
    return std::make_unique<ApplicationPointerSource>();
}

std::unique_ptr<PointerSource> MouseTracker::x11PointerSource() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    return std::make_unique<X11PointerSource>(display);
}

void MouseTracker::install(SourceFactory makeSource) {
    bool expected = false;
    if (!_installed.compare_exchange_strong(expected, true)) return;
    MouseInput::registerBridge(shared_from_this());
    platform::MainExecutor::current().post([weak = weak_from_this(), makeSource = std::move(makeSource)] {
        if (const auto tracker = weak.lock()) tracker->watch(makeSource ? makeSource() : nullptr);
    });
}

void MouseTracker::watch(std::unique_ptr<PointerSource> source) {
    _source.reset();
    _source = std::move(source);
    if (_source) _source->start(*this);
}

void MouseTracker::pointerMoved(double globalX, double globalY, const ScreenRect& screen) {
    const auto share = pointerShare(globalX, globalY, screen);
    if (!share) return;
    _x.store(share->x, std::memory_order_relaxed);
    _y.store(share->y, std::memory_order_relaxed);
}

void MouseTracker::leftButtonChanged(bool down) { _button.store(down ? 1.0 : 0.0, std::memory_order_relaxed); }

}  // namespace brellin::ui
