#pragma once
// The backend that renders an engine: a device, a plug-in host, a file writer.
// The engine owns its driver, so a driver refers back to its engine without
// keeping it alive (hold the reference given to setup, or a weak_ptr taken from
// it through weak_from_this()).
#include <optional>

namespace brellin {

class SynthesisEngine;

class AudioDriver {
public:
    virtual ~AudioDriver() = default;

    /// Prepares the backend for `engine`, sizing everything for its block size,
    /// sample rate and channel counts here rather than in the render path.
    /// Called by every start of the engine; an exception aborts the start.
    virtual void setup(SynthesisEngine& engine) = 0;
    /// Begins rendering. An exception aborts the engine's start.
    virtual void start() = 0;
    /// Stops rendering. Once it returns, no render call may run or begin.
    virtual void stop() = 0;
    /// The control block size the backend prefers; the engine reads it exactly
    /// once, while it is constructed.
    virtual std::optional<int> suggestedControlBlockSize() const { return std::nullopt; }
};

}  // namespace brellin
