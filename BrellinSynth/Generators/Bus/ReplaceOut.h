#pragma once
// Bus writers that overwrite what the bus holds over the segment instead of
// adding to it. Order matters: an `Out` pulled after a `ReplaceOut` on the same
// bus adds to the replaced signal; one pulled before it is wiped out. Inside a
// parallel branch the overwrite reaches only the branch's own bus, which is
// then summed into the engine's like any other. Everything else is as `Out`.
#include "BrellinSynth/Generators/Bus/BusWriter.h"

namespace brellin::ReplaceOut {

using Audio = AudioBusWriter<BusWriter::Write::replace>;
using Control = ControlBusWriter<BusWriter::Write::replace>;

}  // namespace brellin::ReplaceOut
