#pragma once
// The catalogue of pedal kinds. Every kind the registry makes has one row,
// added in the kind's own test file; one parameterised suite
// (tests/BrellinFuzzmoor/Pedals/PedalCatalogueTests.cpp) checks every row the
// same way on the pedal test rig: made by name with its summary, descriptors
// on its own parameters, silence to silence, finite and normal samples at full
// scale, settled bypass to the dry input mono and stereo, knob sweeps without
// a render-thread allocation, removal without a trace, its saved state read
// back into a fresh pedal that captures and plays the same. A kind never re-tests
// any of that itself.
//
//   FUZZMOOR_PEDAL_ROW(Overdrive) {
//       PedalRow row;
//       row.type = "Overdrive";
//       return row;
//   }
//
// A row states only its departures from what every kind must do.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace fuzzmoor::test {

struct PedalRow {
    /// The registry name the kind is made by; also its display name.
    std::string type;
    /// Departure: at its defaults the kind sounds with silence in (a noise
    /// source, an oscillator). The suite then asks that it does sound.
    bool soundsOnSilence = false;
    /// Departure: no two instances of the kind render alike (a noise source
    /// seeded per instance). The saved-state round trip then compares what
    /// the two pedals capture, not what they play.
    bool differsOnEveryInstance = false;
    /// Test kinds, and production kinds the registry does not list: the
    /// kind, registered under `type` through the registry's test seam for
    /// each test of the row. A kind in the registry's own table leaves this
    /// empty.
    std::optional<PedalKind> testKind;
    /// Departure: the display name the kind's pedals carry, when the row
    /// registers the kind under a name of its own (a second row of one kind,
    /// set up another way). Otherwise it is `type`.
    std::optional<std::string> displayName = std::nullopt;
};

std::vector<PedalRow>& pedalCatalogue();

/// Test names and failure messages show the row's type.
inline void PrintTo(const PedalRow& row, std::ostream* os) { *os << row.type; }

struct PedalRowRegistrar {
    explicit PedalRowRegistrar(PedalRow row);
};

}  // namespace fuzzmoor::test

#define FUZZMOOR_PEDAL_ROW(id)                                                                 \
    static ::fuzzmoor::test::PedalRow pedalRow_##id();                                         \
    static const ::fuzzmoor::test::PedalRowRegistrar pedalRegistrar_##id{pedalRow_##id()};   \
    static ::fuzzmoor::test::PedalRow pedalRow_##id()
