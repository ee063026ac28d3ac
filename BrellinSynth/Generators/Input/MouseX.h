#pragma once
// The pointer's horizontal position: 0 at the left of the screen, 1 at the
// right; 0.5 without a registered bridge.
#include "BrellinSynth/Generators/Input/MouseReading.h"

namespace brellin::Mouse::X {

class Control final : public MouseReadingControl {
public:
    Control();
};

}  // namespace brellin::Mouse::X
