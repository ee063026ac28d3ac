#pragma once
// The modulation family: chorus, mono chorus, vibrato, flanger, rotary,
// phaser, script phaser, vibe, tremolo, ring modulator and diffuser.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"

namespace fuzzmoor {

/// Adds one registry row per modulation kind.
void registerModulationPedals(PedalTable& table);

}  // namespace fuzzmoor
