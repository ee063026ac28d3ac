#include "BrellinSynth/Graph/RootRegistration.h"

#include "BrellinSynth/Graph/DoneActionWatchable.h"

namespace brellin {
namespace {

// Raw: the target is inside its own build while this is set.
thread_local GraphBuildTarget* building = nullptr;

}  // namespace

GraphBuildScope::GraphBuildScope(GraphBuildTarget& target) : _previous(building) { building = &target; }

GraphBuildScope::~GraphBuildScope() { building = _previous; }

void registerRootGenerator(const std::shared_ptr<Generator>& generator) {
    if (building == nullptr || generator == nullptr) return;
    building->addOutputGenerator(generator);
}

void registerAutoFreeProbe(const std::shared_ptr<DoneActionWatchable>& generator, DoneAction doneAction) {
    if (doneAction != DoneAction::freeNode || building == nullptr || generator == nullptr) return;
    building->autoFreeOnDone(generator);
}

}  // namespace brellin
