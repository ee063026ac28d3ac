#pragma once
// A protocol header that reaches up into the engine: the include-direction
// check must refuse it.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
