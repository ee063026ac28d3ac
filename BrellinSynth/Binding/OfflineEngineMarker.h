#pragma once
// A thread that drives an offline engine (a render job) is that engine's main
// thread for as long as it holds this marker: graph builds and structural
// edits accept it in place of the process's main thread.
//
//   OfflineEngineMarker control(*engine);
//   engine->add(synth);   // builds on this thread
#include "BrellinSynth/Binding/EngineIdentity.h"

#include <cstdint>

namespace brellin {

class OfflineEngineMarker {
public:
    explicit OfflineEngineMarker(const EngineIdentity& engine);
    ~OfflineEngineMarker();
    OfflineEngineMarker(const OfflineEngineMarker&) = delete;
    OfflineEngineMarker& operator=(const OfflineEngineMarker&) = delete;

    /// The serial of the engine the calling thread controls, or 0.
    static std::uint64_t controlledEngineSerial();
    /// Whether the calling thread holds a marker for the engine with `serial`.
    static bool controls(std::uint64_t serial) { return serial != 0 && controlledEngineSerial() == serial; }

private:
    std::uint64_t _previous;
};

}  // namespace brellin
