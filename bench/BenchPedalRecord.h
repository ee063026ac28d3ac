#pragma once
// A saved pedal the size of the test kinds' records, for benchmarks that
// write, read or keep whole rigs.
#include "BrellinFuzzmoor/State/PedalState.h"
#include "Platform/Uuid.h"

#include <string>

namespace brellin::bench {

/// Two effect knobs, Mix and Level, one of each other control; every fourth
/// follows the tempo, every third is bypassed. A fresh identity each call.
inline fuzzmoor::PedalState benchPedal(int n) {
    fuzzmoor::PedalState pedal;
    pedal.id = platform::Uuid::random();
    pedal.type = "Bench Kind " + std::to_string(n % 7);
    pedal.knobValues = {0.1 * (n % 10), 0.35, 0.75, 1.0};
    pedal.switchValues = {double(n % 2)};
    pedal.sliderValues = {-6.5};
    pedal.selectorValues = {2};
    pedal.advancedValues = {0.125};
    pedal.bypass = n % 3 == 0 ? 1 : 0;
    if (n % 4 == 0)
        pedal.tempoSync = {{"time", fuzzmoor::TempoSync::division(fuzzmoor::NoteDivision::dottedEighth)}};
    return pedal;
}

}  // namespace brellin::bench
