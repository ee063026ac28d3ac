#pragma once
// The benchmarks' own pedal kind: the shared stage alone, wet equal to dry,
// registered by name for the program's life, so rig records build it as any
// kind. It costs what every pedal costs and nothing of its own.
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

/// A record of the kind with a fresh identity.
inline fuzzmoor::PedalState identityRecord() {
    fuzzmoor::PedalState record;
    record.id = platform::Uuid::random();
    record.type = identityType;
    return record;
}

/// Registers the kind on first call; it stays for the program's life.
inline const fuzzmoor::ScopedPedalRegistration& identityKind() {
    static const fuzzmoor::ScopedPedalRegistration registration(fuzzmoor::PedalType(identityType),
                                                                fuzzmoor::PedalKind::of<IdentityPedal>());
    return registration;
}

}  // namespace brellin::bench
