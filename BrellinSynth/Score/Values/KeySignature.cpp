/*
 * Stops the program for the key constructor, naming the fifths count it was given.
 */
#include "BrellinSynth/Score/Values/KeySignature.h"

#include "Platform/Precondition.h"

#include <string>

namespace brellin {

void KeySignature::fifthsFailure(int fifths) {
    platform::preconditionFailure("KeySignature: " + std::to_string(fifths) + " fifths lies outside -7...7");
}

}  // namespace brellin
