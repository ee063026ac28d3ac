#pragma once
// The pointer's vertical position: 0 at the bottom of the screen, 1 at the
// top; 0.5 without a registered bridge.
#include "BrellinSynth/Generators/Input/MouseReading.h"

namespace brellin::Mouse::Y {

class Control final : public MouseReadingControl {
public:
    Control();
};

}  // namespace brellin::Mouse::Y
