#pragma once
// A synthesizer's graph is ordinary construction code in its build(), which
// never lists its outputs or its end condition. Generators announce those
// themselves to the synthesizer being built, from their own construction:
// side-effecting generators (bus writers, recorders, trigger senders) as roots
// it pulls once per segment in registration order, and generators that end
// with DoneAction::freeNode as the probe that lets the engine free it.
//
// The link is a per-thread building reference, set only while a synthesizer's
// build() runs: generators made anywhere else register nowhere.
#include "BrellinSynth/Graph/DoneAction.h"

#include <memory>

namespace brellin {

class DoneActionWatchable;
class Generator;
class SynthesizerBase;

/// Appends `generator` to the roots of the synthesizer being built on this
/// thread; nothing outside a build.
void registerRootGenerator(const std::shared_ptr<Generator>& generator);
/// Makes `generator` the autofree probe of the synthesizer being built on this
/// thread when `doneAction` is freeNode (the last such generator of a build
/// wins); nothing otherwise, and nothing outside a build.
void registerAutoFreeProbe(const std::shared_ptr<DoneActionWatchable>& generator, DoneAction doneAction);

/// The synthesizer whose build() runs on this thread, or null.
SynthesizerBase* buildingSynthesizer();

/// Sets the building reference for its lifetime and puts the previous one back
/// (builds may nest: a build that builds another synthesizer).
class BuildingReference {
public:
    explicit BuildingReference(SynthesizerBase& synth);
    ~BuildingReference();
    BuildingReference(const BuildingReference&) = delete;
    BuildingReference& operator=(const BuildingReference&) = delete;

private:
    SynthesizerBase* _previous;
};

}  // namespace brellin
