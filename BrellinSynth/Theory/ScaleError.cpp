/*
 * Maps an error kind to the literal that becomes what(); a value outside the enumerators reads as
 * nonNamedPitch.
 */
#include "BrellinSynth/Theory/ScaleError.h"

namespace brellin {

const char* ScaleError::caseName(Kind kind) noexcept {
    switch (kind) {
        case Kind::emptyDegrees: return "emptyDegrees";
        case Kind::tonicMismatch: return "tonicMismatch";
        case Kind::nonNamedPitch: return "nonNamedPitch";
    }
    return "nonNamedPitch";
}

}  // namespace brellin
