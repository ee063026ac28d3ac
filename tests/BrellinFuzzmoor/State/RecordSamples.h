#pragma once
// Saved-state records to test with: pedals with values away from any
// defaults, and one rig that holds every kind of content a rig record can.
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "BrellinFuzzmoor/State/PedalState.h"
#include "Platform/Uuid.h"

#include <cstdint>
#include <string>

namespace fuzzmoor::test {

/// A fixed identity, different for each `n`, with hexadecimal letters in it
/// so that its case shows.
platform::Uuid sampleId(std::uint8_t n);

/// A pedal of `type` with four knob values (two effect knobs, Mix, Level)
/// from `base` upwards, one value in each secondary list and no optionals.
PedalState samplePedal(std::string type, std::uint8_t idNumber, double base);

/// A rig of two boards that between them hold every segment kind in orders a
/// board accepts, a MIDI map of every binding case addressing its second
/// board and a pedal in a parallel branch, one router, pre- and post-board chains, bpm 96 with tempo
/// on, a live input on channel 0, both channel counts, and pedals with tempo
/// sync maps (one empty) and a resource path.
FuzzmoorState fullRig();

/// A rig document (version 1) around one board object.
std::string rigWithBoard(const std::string& board);
/// A rig document around one board that holds these segment objects.
std::string rigWithSegments(const std::string& segments);

}  // namespace fuzzmoor::test
