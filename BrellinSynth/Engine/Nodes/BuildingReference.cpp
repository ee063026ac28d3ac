/*
 * Tracks the synthesizer being built in a thread-local pointer; nested scopes save the one before,
 * so building B inside A returns to A.
 */
#include "BrellinSynth/Engine/Nodes/BuildingReference.h"

#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"

namespace brellin {
namespace {

thread_local SynthesizerBase* building = nullptr;

}  // namespace

SynthesizerBase* buildingSynthesizer() { return building; }

BuildingReference::BuildingReference(SynthesizerBase& synth) : _scope(synth, synth.graphBlockSize()), _previous(building) {
    building = &synth;
}

BuildingReference::~BuildingReference() { building = _previous; }

}  // namespace brellin
