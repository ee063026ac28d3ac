#include "BrellinSynth/Graph/RootRegistration.h"

#include "BrellinSynth/Graph/DoneActionWatchable.h"

namespace brellin {
namespace {

// Raw: the target is inside its own build while this is set.
thread_local GraphBuildTarget* building = nullptr;
thread_local int buildingBlock = blockResultCapacity;

}  // namespace

int buildingBlockSize() { return buildingBlock; }

GraphBuildScope::GraphBuildScope(GraphBuildTarget& target, int blockSize)
    : _previous(building), _previousBlockSize(buildingBlock) {
    building = &target;
    // A size no engine could have falls back to the largest: never a buffer too small.
    buildingBlock = blockSize >= 1 && blockSize <= blockResultCapacity ? blockSize : blockResultCapacity;
}

GraphBuildScope::~GraphBuildScope() {
    building = _previous;
    buildingBlock = _previousBlockSize;
}

void registerRootGenerator(const std::shared_ptr<Generator>& generator) {
    if (building == nullptr || generator == nullptr) return;
    building->addOutputGenerator(generator);
}

void registerAutoFreeProbe(const std::shared_ptr<DoneActionWatchable>& generator, DoneAction doneAction) {
    if (doneAction != DoneAction::freeNode || building == nullptr || generator == nullptr) return;
    building->autoFreeOnDone(generator);
}

}  // namespace brellin
