#pragma once
// The pitch family: the whammy, the harmonizer and the poly octave on the
// engine's pitch shifter, and the two octave kinds that need none, the bass
// octaver and the octave splitter.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"

namespace fuzzmoor {

/// Adds one registry row per pitch kind.
void registerPitchPedals(PedalTable& table);

}  // namespace fuzzmoor
