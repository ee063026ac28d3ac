/*
 * Frees a synthesizer, which must already be owned by a shared_ptr, by asking the engine to remove
 * it.
 */
#include "BrellinSynth/Engine/Synthesizer.h"

#include "BrellinSynth/Engine/SynthesisEngine.h"

namespace brellin {

void Synthesizer::free(SynthesisEngine& engine) {
    (void)engine.remove(shared_from_this());
}

}  // namespace brellin
