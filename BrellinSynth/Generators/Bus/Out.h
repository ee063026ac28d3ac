#pragma once
// Bus writers that add: into audio buses (which the render clears at every
// block start, so writers of one bus sum) or into control buses (never
// cleared: an `Out::Control` bus grows by its source's value at every
// compute). `ReplaceOut` (ReplaceOut.h) overwrites instead. What every writer
// shares (roots, channel spread, parallel branches) is in BusWriter.h.
#include "BrellinSynth/Generators/Bus/BusWriter.h"

namespace brellin::Out {

using Audio = AudioBusWriter<BusWriter::Write::add>;
using Control = ControlBusWriter<BusWriter::Write::add>;

}  // namespace brellin::Out
