#include "BrellinSynth/Engine/Nodes/Synthesizer.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"

namespace brellin {

void Synthesizer::free(SynthesisEngine& engine) {
    (void)engine.remove(shared_from_this());
}

}  // namespace brellin
