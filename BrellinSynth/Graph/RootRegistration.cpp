#include "BrellinSynth/Graph/RootRegistration.h"

#include "BrellinSynth/Graph/DoneActionWatchable.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"

namespace brellin {
namespace {

// Raw: the synthesizer is inside its own rebuildGraph() while this is set.
thread_local SynthesizerBase* building = nullptr;

}  // namespace

SynthesizerBase* buildingSynthesizer() { return building; }

BuildingReference::BuildingReference(SynthesizerBase& synth) : _previous(building) { building = &synth; }

BuildingReference::~BuildingReference() { building = _previous; }

void registerRootGenerator(const std::shared_ptr<Generator>& generator) {
    if (building == nullptr || generator == nullptr) return;
    building->addOutputGenerator(generator);
}

void registerAutoFreeProbe(const std::shared_ptr<DoneActionWatchable>& generator, DoneAction doneAction) {
    if (doneAction != DoneAction::freeNode || building == nullptr || generator == nullptr) return;
    building->autoFreeOnDone(generator);
}

}  // namespace brellin
