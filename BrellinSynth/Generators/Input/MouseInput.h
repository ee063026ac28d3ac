#pragma once
// The pointer as a control source. The engine does not watch the pointer: a
// view layer registers a bridge (a MouseInputBridge subclass) with the
// process-wide MouseInput registry, and the mouse generators read whichever
// bridge is current once per segment, on the render thread.
//
// The render never locks: it reads the current bridge inside a read section
// (two counters and an epoch, all atomics). Registration and removal are
// serialised by a mutex; after swapping the bridge, they wait on the calling
// thread until no read section can still hold the one replaced, and that
// thread lets it go. So a bridge is never destroyed on or under the render,
// and register/unregister must never be called from a render thread.
#include <memory>

namespace brellin {

/// The pointer as one source reports it. The getters run on the render
/// thread: they must be quick, and never block or allocate (keep the values
/// in atomics).
class MouseInputBridge {
public:
    virtual ~MouseInputBridge() = default;
    /// 0 at the left of the screen, 1 at the right.
    virtual double x() const { return 0.5; }
    /// 0 at the bottom of the screen, 1 at the top.
    virtual double y() const { return 0.5; }
    /// 1 while the left button is down, else 0.
    virtual double button() const { return 0.0; }
};

class MouseInput {
public:
    MouseInput() = delete;

    /// Makes `bridge` the current one; the same bridge again changes nothing,
    /// and none is the same as unregister(). Any thread but a render thread:
    /// it waits until the render can no longer be reading the bridge it
    /// replaces, which it then lets go on this thread.
    static void registerBridge(std::shared_ptr<MouseInputBridge> bridge);
    /// Removes the current bridge, whichever it is, as registerBridge does.
    static void unregister();
    /// The current bridge, or none. Control side only (it locks).
    static std::shared_ptr<MouseInputBridge> current();

    /// The current bridge's readings, or the defaults (0.5, 0.5, 0) without
    /// one. Lock- and allocation-free: the render's reads.
    static double x();
    static double y();
    static double button();

    /// Mouse generators alive now, any thread. A source that has to ask the
    /// system for the pointer (a poll) may rest while there are none.
    static int readerCount();

    /// Counts its holder (a mouse generator) in readerCount() for its life.
    class Reader {
    public:
        Reader();
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
    };
};

}  // namespace brellin
