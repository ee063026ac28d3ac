#pragma once
// The left button: 1 while it is down, else 0, also without a registered
// bridge (a press ramps up over one segment).
#include "BrellinSynth/Generators/Input/MouseReading.h"

namespace brellin::Mouse::Click {

class Control final : public MouseReadingControl {
public:
    Control();
};

}  // namespace brellin::Mouse::Click
