/*
 * Passes the horizontal reading to the shared ramp as a plain function pointer.
 */
#include "BrellinSynth/Generators/Input/MouseX.h"

#include "BrellinSynth/Generators/Input/MouseInput.h"

namespace brellin::Mouse::X {

Control::Control() : MouseReadingControl(&MouseInput::x) {}

}  // namespace brellin::Mouse::X
