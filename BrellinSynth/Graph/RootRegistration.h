#pragma once
// A synthesizer's graph is ordinary construction code in its build(), which
// never lists its outputs or its end condition. Generators announce those
// themselves to the graph being built, from their own construction:
// side-effecting generators (bus writers, recorders, trigger senders) as roots
// pulled once per segment in registration order, and generators that end with
// DoneAction::freeNode as the probe that lets the engine free the synthesizer.
//
// The link is a per-thread build target, set only while a build runs:
// generators made anywhere else register nowhere.
#include "BrellinSynth/Graph/BlockResult.h"
#include "BrellinSynth/Graph/DoneAction.h"

#include <memory>

namespace brellin {

class DoneActionWatchable;
class Generator;

/// What a graph under construction is built into: the synthesizer whose build() runs.
class GraphBuildTarget {
public:
    virtual void addOutputGenerator(std::shared_ptr<Generator> generator) = 0;
    virtual void autoFreeOnDone(std::shared_ptr<DoneActionWatchable> probe) = 0;

protected:
    ~GraphBuildTarget() = default;
};

/// Appends `generator` to the roots of the graph being built on this thread;
/// nothing outside a build.
void registerRootGenerator(const std::shared_ptr<Generator>& generator);
/// Makes `generator` the autofree probe of the graph being built on this
/// thread when `doneAction` is freeNode (the last such generator of a build
/// wins); nothing otherwise, and nothing outside a build.
void registerAutoFreeProbe(const std::shared_ptr<DoneActionWatchable>& generator, DoneAction doneAction);

/// The block size of the engine the graph being built on this thread will
/// render in, which generators size their result buffers to; the largest
/// block outside a build or for a graph not yet bound to an engine.
int buildingBlockSize();

/// Makes `target` this thread's build target for its lifetime and puts the
/// previous one back (builds may nest: a build that builds another synthesizer).
class GraphBuildScope {
public:
    /// `blockSize`: the block of the engine the graph will render in (1 to 512).
    explicit GraphBuildScope(GraphBuildTarget& target, int blockSize = blockResultCapacity);
    ~GraphBuildScope();
    GraphBuildScope(const GraphBuildScope&) = delete;
    GraphBuildScope& operator=(const GraphBuildScope&) = delete;

private:
    GraphBuildTarget* _previous;
    int _previousBlockSize;
};

}  // namespace brellin
