/*
 * Gives each error kind a fixed string, which the IntervalError constructor passes to
 * std::runtime_error as its message.
 */
#include "BrellinSynth/Theory/IntervalError.h"

namespace brellin {

const char* IntervalError::caseName(Kind kind) noexcept {
    switch (kind) {
        case Kind::invalidNumber: return "invalidNumber";
        case Kind::qualityNumberMismatch: return "qualityNumberMismatch";
        case Kind::invalidDegree: return "invalidDegree";
        case Kind::unrepresentableSpelling: return "unrepresentableSpelling";
        case Kind::quarterToneUnsupported: return "quarterToneUnsupported";
    }
    // Reached only by a value outside the enumeration; the result is still a valid string.
    return "quarterToneUnsupported";
}

}  // namespace brellin
