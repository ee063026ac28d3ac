/*
 * Passes the button reading to the shared ramp, which calls it once per compute.
 */
#include "BrellinSynth/Generators/Input/MouseClick.h"

#include "BrellinSynth/Generators/Input/MouseInput.h"

namespace brellin::Mouse::Click {

Control::Control() : MouseReadingControl(&MouseInput::button) {}

}  // namespace brellin::Mouse::Click
