#pragma once
// The class every concrete synthesizer derives from. A subclass declares its
// live parameters as members (`UIParam _gain{this, "_gain", 0.5};`) and writes
// its generator graph in build(); the base keeps what the engine needs: the
// root generators it pulls, the parameter table, its binding to at most one
// engine, and the optional autofree probe.
//
// Two lists of roots exist. outputGenerators() is the control side's, filled by
// the last build. The render pulls its own copy, which travels to it with the
// insertion event and is installed when the render links the node in, so a
// rebuild on the main thread never touches what the render is reading (a
// synthesizer may be rebuilt for a re-add while its old node still renders).
#include "BrellinSynth/Binding/EngineBinding.h"
#include "BrellinSynth/Buses/ValidBus.h"
#include "BrellinSynth/Engine/Nodes/Synthesizer.h"
#include "BrellinSynth/Engine/Parameters/ParameterTable.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace brellin {

class DoneActionWatchable;
class Generator;
class GeneratorArray;
class LiveParameterValue;
class NodeHost;
class ParameterMember;
class ParameterNode;

/// What one build hands to the render: the roots to pull, and the live values
/// to start flat at insertion (priming there, not on the main thread, keeps
/// the main thread off state the render reads).
struct SynthesizerRenderGraph {
    std::vector<std::shared_ptr<Generator>> roots;
    /// The same roots as plain pointers, for the render to pull.
    std::vector<Generator*> rootPointers;
    std::vector<LiveParameterValue*> liveValues;
};

class SynthesizerBase : public Synthesizer, public GraphBuildTarget {
public:
    SynthesizerBase();
    ~SynthesizerBase() override;
    SynthesizerBase(const SynthesizerBase&) = delete;
    SynthesizerBase& operator=(const SynthesizerBase&) = delete;

    /// The graph hook: subclasses create their generators here. Main thread,
    /// through rebuildGraph().
    void build() override {}

    /// Empties outputGenerators(), runs build() with this synthesizer as the
    /// building reference, then registers the parameter members in the table.
    /// Main thread only (or a thread controlling this synthesizer's offline
    /// engine); anything else stops the program.
    void rebuildGraph();

    /// Pulls every root of the installed graph, in order. Render thread.
    void evaluate(const SynthGraph& graph, int count) final;

    // Roots and probe (control side).

    /// The roots registered by the last build, in registration order.
    const std::vector<std::shared_ptr<Generator>>& outputGenerators() const { return _outputGenerators; }
    void addOutputGenerator(std::shared_ptr<Generator> generator) override;
    /// Replaces the autofree probe (the engine frees this synthesizer once it is done).
    void autoFreeOnDone(std::shared_ptr<DoneActionWatchable> probe) override;
    const std::shared_ptr<DoneActionWatchable>& autoFreeProbe() const { return _autoFreeProbe; }

    // Parameters.

    ParameterTable& parameterTable() { return _parameterTable; }
    const ParameterTable& parameterTable() const { return _parameterTable; }
    /// The parameter members in construction order (base class first).
    const std::vector<ParameterMember*>& parameterMembers() const { return _parameterMembers; }
    /// Writes `value` as the new target of the live parameter `name`. Throws
    /// ParameterUpdateError::keyNotFound when there is none by that name.
    void updateParameter(std::string_view name, double value);
    /// Forwards to `node`'s setSource: false when the change was refused.
    bool setSource(ParameterNode& node, std::shared_ptr<Generator> source, std::uint16_t crossfadeBlocks = 0);

    // Graph-building shortcuts, for build(). The bus writers register
    // themselves as roots; the readers are returned. Defined with the bus
    // generators they make (BrellinSynth/Shortcuts), not with the node tree.

    void output(ValidBus bus, ValidGeneratorInput source);
    /// One writer per bus of [firstBus, endBus), ascending; an empty range makes none.
    void output(std::int64_t firstBus, std::int64_t endBus, ValidGeneratorInput source);
    void controlOutput(ValidBus bus, ValidGeneratorInput source);
    void replaceOutput(ValidBus bus, ValidGeneratorInput source);
    std::shared_ptr<Generator> input(ValidBus bus);
    std::shared_ptr<Generator> controlInput(ValidBus bus);
    /// `channels` one-channel readers of consecutive audio buses from `bus` on.
    std::shared_ptr<GeneratorArray> input(std::int64_t bus, std::int64_t channels);

    // Debug tap: offered to subclasses and tools; the engine never reads it.

    bool debugTapEnabled() const { return _debugTapEnabled.load(std::memory_order_relaxed); }
    void setDebugTapEnabled(bool enabled) { _debugTapEnabled.store(enabled, std::memory_order_relaxed); }
    virtual void debugTap(const SynthGraph& graph, int count, const std::vector<std::shared_ptr<Generator>>& outputs);

    // Engine side.

    /// Binds to `engine` by its serial. Throws EngineAddError::doubleAdd when
    /// already bound to it, boundToOtherEngine when a live engine holds it; a
    /// binding left by an engine that is gone is taken over. A failed bind
    /// leaves the binding as it was.
    void bind(const NodeHost& engine);
    /// Clears the binding if (and only if) it is to the engine with `serial`.
    bool unbind(std::uint64_t engineSerial);
    /// The serial of the engine holding this synthesizer, or 0.
    std::uint64_t boundEngineSerial() const { return _engineBinding.boundSerial(); }
    bool isBound() const { return boundEngineSerial() != 0; }
    /// The block size the generators of the next build are sized for: the
    /// bound engine's, or the largest any engine has while unbound.
    int graphBlockSize() const { return isBound() ? _boundBlockSize : blockResultCapacity; }

    /// A copy of the last build for the render to install.
    std::shared_ptr<SynthesizerRenderGraph> makeRenderGraph() const;
    /// Primes `graph`'s live values and makes it the graph evaluate() pulls;
    /// `graph` is left holding the one it replaces. Only on the thread that
    /// renders this synthesizer (or while nothing renders it). Never allocates.
    void installRenderGraph(std::shared_ptr<SynthesizerRenderGraph>& graph) noexcept;

private:
    friend void registerParameterMember(SynthesizerBase& owner, ParameterMember& member);

    // Render side, first so that they share a cache line with the object's
    // head: the roots of the installed graph, copied into the object itself
    // when there are few (the common case), else the graph's own list.
    static constexpr int inlineRootCapacity = 4;
    Generator* _inlineRoots[inlineRootCapacity] = {};
    Generator* const* _renderRoots = nullptr;
    int _renderRootCount = 0;

    void registerLiveParameters();

    std::vector<std::shared_ptr<Generator>> _outputGenerators;
    ParameterTable _parameterTable;
    std::vector<ParameterMember*> _parameterMembers;
    std::vector<LiveParameterValue*> _liveValues;
    EngineBinding _engineBinding;
    int _boundBlockSize = blockResultCapacity;
    std::shared_ptr<DoneActionWatchable> _autoFreeProbe;
    std::atomic<bool> _debugTapEnabled{false};
    // Render side.
    std::shared_ptr<SynthesizerRenderGraph> _renderGraph;
};

}  // namespace brellin
