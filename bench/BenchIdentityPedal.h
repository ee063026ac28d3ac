#pragma once
// The session benchmarks' own pedal kind: the shared stage alone, wet equals
// dry, registered under "Bench Identity" for the program's life, so rigs of
// it are built from records as the application builds its rigs.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/State/PedalState.h"
#include "Platform/Uuid.h"

namespace brellin::bench {

inline constexpr const char* identityType = "Bench Identity";

class IdentityPedal final : public fuzzmoor::Pedal {
public:
    IdentityPedal(int inputBus, int outputBus)
        : Pedal({.name = identityType, .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}
};

/// Registers the kind on the first call; main thread.
inline const fuzzmoor::ScopedPedalRegistration& identityKind() {
    static const fuzzmoor::ScopedPedalRegistration registration(fuzzmoor::PedalType(identityType),
                                                                fuzzmoor::PedalKind::of<IdentityPedal>());
    return registration;
}

/// A record of the kind under a fresh identity, with the kind's defaults.
inline fuzzmoor::PedalState identityRecord() {
    fuzzmoor::PedalState record;
    record.id = platform::Uuid::random();
    record.type = identityType;
    return record;
}

}  // namespace brellin::bench
