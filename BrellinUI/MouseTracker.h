#pragma once
// The kit's mouse source: one tracker per process that watches the pointer
// and keeps its position (as shares of the primary screen, y up) and the
// left button in atomics, where the mouse generators read them on the render
// thread without a lock. installShared() registers the shared tracker with
// the engine's mouse registry at once and starts watching on the main
// thread; nothing stops it before the process ends.
//
// What it watches is a PointerSource: on an X11 display it polls the pointer
// over the whole desktop every 16 ms while a mouse generator is alive
// (looking four times a second whether one is); elsewhere (Wayland,
// offscreen) it sees only moves and the left button over the application's
// own windows, and keeps the last position when the pointer leaves them.
#include "BrellinSynth/Generators/Input/MouseInput.h"
#include "BrellinUI/PointerRules.h"

#include <atomic>
#include <functional>
#include <memory>

namespace brellin::ui {

class MouseTracker;

/// Hands the tracker what the system says of the pointer, on the main
/// thread, from start() until it is destroyed.
class PointerSource {
public:
    virtual ~PointerSource() = default;
    virtual void start(MouseTracker& tracker) = 0;
};

class MouseTracker final : public MouseInputBridge, public std::enable_shared_from_this<MouseTracker> {
public:
    using SourceFactory = std::function<std::unique_ptr<PointerSource>()>;
    /// The X11 poll's period.
    static constexpr int pollMilliseconds = 16;
    /// How often the X11 source looks whether a mouse generator is alive, to
    /// start or stop its poll: a generator made while none was sees the
    /// pointer within this time.
    static constexpr int readerCheckMilliseconds = 250;

    MouseTracker();
    ~MouseTracker() override;

    /// The process's tracker, made on first use (any thread). It is never
    /// destroyed: it stays registered and watching until the process ends.
    static const std::shared_ptr<MouseTracker>& shared();
    /// The first call from any thread registers the shared tracker and
    /// posts the start of the system's pointer source to the main thread;
    /// later calls do nothing.
    static void installShared();
    /// The source installShared() starts: the X11 poll when the application
    /// runs on an X11 display, else the application-wide event watch; none
    /// without a GUI application.
    static std::unique_ptr<PointerSource> systemPointerSource();
    /// The X11 poll on a connection of its own to the display DISPLAY names,
    /// whatever Qt runs on; none when it cannot connect. It polls only while
    /// a mouse generator is alive.
    static std::unique_ptr<PointerSource> x11PointerSource();

    /// What installShared() does for the shared tracker, for any tracker:
    /// the first call only (exactly one of any number of threads) registers
    /// it and posts `makeSource` and its start to the main thread, holding
    /// the tracker weakly.
    void install(SourceFactory makeSource);
    /// Main thread: starts watching with `source` (the one running before is
    /// destroyed first).
    void watch(std::unique_ptr<PointerSource> source);

    double x() const override { return _x.load(std::memory_order_relaxed); }
    double y() const override { return _y.load(std::memory_order_relaxed); }
    double button() const override { return _button.load(std::memory_order_relaxed); }

    /// What the sources tell (main thread): the pointer at desktop
    /// coordinates on `screen` (a screen without area changes nothing), and
    /// the left button.
    void pointerMoved(double globalX, double globalY, const ScreenRect& screen);
    void leftButtonChanged(bool down);

private:
    std::atomic<double> _x{0.5};
    std::atomic<double> _y{0.5};
    std::atomic<double> _button{0.0};
    std::atomic<bool> _installed{false};
    std::unique_ptr<PointerSource> _source;
};

}  // namespace brellin::ui
