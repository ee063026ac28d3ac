#include "BrellinSynth/Engine/RootRegistration.h"

namespace brellin {

void registerRootGenerator(const std::shared_ptr<Generator>& generator) {
    // Deliberately nothing until synthesizers build their graphs through a
    // building context; the call sites are already where they belong.
    (void)generator;
}

}  // namespace brellin
