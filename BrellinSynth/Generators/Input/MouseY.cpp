/*
 * Passes the vertical reading to the shared ramp, which keeps the pointer.
 */
#include "BrellinSynth/Generators/Input/MouseY.h"

#include "BrellinSynth/Generators/Input/MouseInput.h"

namespace brellin::Mouse::Y {

Control::Control() : MouseReadingControl(&MouseInput::y) {}

}  // namespace brellin::Mouse::Y
