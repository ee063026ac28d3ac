/*
 * Names an error kind for what(), with a two-way choice between literals.
 */
#include "BrellinSynth/Theory/ToneRowError.h"

namespace brellin {

const char* ToneRowError::caseName(Kind kind) noexcept {
    return kind == Kind::notTwelveToneRow ? "notTwelveToneRow" : "nonNamedPitch";
}

}  // namespace brellin
