#pragma once
// A generator that can end and tell the autofree worker so. The flag behind
// isDone is written by the render thread when the generator finishes with
// DoneAction::freeNode and read by the worker: it must be an atomic.
namespace brellin {

class DoneActionWatchable {
public:
    virtual ~DoneActionWatchable() = default;
    /// True once the generator has finished and wants its synthesizer freed.
    virtual bool isDone() const = 0;
};

}  // namespace brellin
