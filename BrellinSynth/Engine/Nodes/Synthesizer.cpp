/*
 * Frees a node through its engine's host; a shared_ptr must already own it.
 */
#include "BrellinSynth/Engine/Nodes/Synthesizer.h"

#include "BrellinSynth/Engine/Nodes/NodeHost.h"

namespace brellin {

void Synthesizer::free(SynthesisEngine& engine) {
    (void)nodeHost(engine).remove(shared_from_this());
}

}  // namespace brellin
