/*
 * Builds the error for a refused voice count, storing that count beside a fixed text.
 */
#include "BrellinSynth/Voices/VoicePoolError.h"

namespace brellin {

VoicePoolError VoicePoolError::invalidVoiceCount(int count) {
    VoicePoolError error(Kind::invalidVoiceCount, "invalid voice count: a voice pool needs at least one voice");
    error._count = count;
    return error;
}

}  // namespace brellin
