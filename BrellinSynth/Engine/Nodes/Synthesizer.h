#pragma once
// Every node of the engine's tree (a synthesizer, a group, a parallel group)
// is a Synthesizer: something the render asks, segment by segment, to write
// its output into the engine's buses.
#include "BrellinSynth/Graph/SynthGraph.h"

#include <exception>
#include <memory>

namespace brellin {

class SynthesisEngine;

/// A node has no gate to close: the caller must free it instead.
class SynthesizerError : public std::exception {
public:
    enum class Kind { noGate };
    explicit SynthesizerError(Kind kind = Kind::noGate) : _kind(kind) {}
    Kind kind() const { return _kind; }
    const char* what() const noexcept override { return "SynthesizerError.noGate"; }
    friend bool operator==(const SynthesizerError& a, const SynthesizerError& b) { return a._kind == b._kind; }

private:
    Kind _kind;
};

class Synthesizer : public std::enable_shared_from_this<Synthesizer> {
public:
    virtual ~Synthesizer() = default;

    /// (Re)defines the node's graph. Main thread, before the node reaches the engine.
    virtual void build() {}
    /// Renders one segment of `count` frames. Render thread (or a parallel
    /// branch's worker); never allocates, locks, logs or throws.
    virtual void evaluate(const SynthGraph& graph, int count) {
        (void)graph;
        (void)count;
    }
    /// Asks the node to end gently, as a gate would. The default has no gate.
    virtual void release(SynthesisEngine& engine) {
        (void)engine;
        throw SynthesizerError(SynthesizerError::Kind::noGate);
    }
    /// Ends the node at once: by default its removal at the engine's current time.
    virtual void free(SynthesisEngine& engine);
};

}  // namespace brellin
