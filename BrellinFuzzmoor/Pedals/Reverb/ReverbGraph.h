#pragma once
// What the reverb kinds' graphs share: the fold of a two-channel reverb to the
// one wet signal of a mono pedal, and the room reverb that Room Reverb and
// Reverse Reverb drive from their Size, Decay and Damp and Granular Reverb's
// cloud plays into.
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>

namespace brellin {
class Generator;
}  // namespace brellin

namespace fuzzmoor::reverb {

/// The ranges the kinds share.
inline constexpr PedalRange normalizedRange{0.0, 1.0};
inline constexpr PedalRange roomSizeRange{1.0, 100.0};
inline constexpr PedalRange roomDecayRange{0.2, 12.0};
/// A two-channel reverb's channels added and halved: equal sides give unity.
inline constexpr double stereoSumGain = 0.5;

/// The reverb's two channels folded into one, times stereoSumGain.
brellin::ValidGeneratorInput halvedSum(std::shared_ptr<brellin::Generator> reverb);

struct RoomLevels {
    double early;
    brellin::ValidGeneratorInput tail;
    double dry;
};

/// The room reverb on `input`: the size in metres and the decay in seconds handed over
/// unchanged, input bandwidth 0.75, spread 15, folded to mono. A constant size
/// sizes the room's lines for itself; a moving one (a knob) for 30 m.
brellin::ValidGeneratorInput room(const brellin::ValidGeneratorInput& input, const brellin::ValidGeneratorInput& size,
                                  const brellin::ValidGeneratorInput& decay, const brellin::ValidGeneratorInput& damp,
                                  const RoomLevels& levels, double sampleRate);

}  // namespace fuzzmoor::reverb
