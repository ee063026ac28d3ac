#pragma once
// The synthesizer side of graph building: while a synthesizer's build() runs,
// it is this thread's build target, so the generators it makes register their
// roots and autofree probe with it.
#include "BrellinSynth/Graph/RootRegistration.h"

namespace brellin {

class SynthesizerBase;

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
    GraphBuildScope _scope;
    SynthesizerBase* _previous;
};

}  // namespace brellin
