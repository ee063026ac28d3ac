#include "BrellinSynth/Score/Values/NoteName.h"

namespace brellin {

// Builds the text anew on each call, step name first.
std::string NoteName::displayName() const {
    std::string name(letter.stepName());
    name += accidental.symbol();
    return name;
}

}  // namespace brellin
