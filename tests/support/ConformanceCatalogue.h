#pragma once
// The catalogue of generator types and what each takes from the defaults of
// its rate class. A family's tests add its rows; one parameterised test
// (tests/support/ConformanceSuite.h, instantiated once in each module's test
// executable) checks the six input operations of every row against the
// rate-class defaults or the row's stated departure, so a family never
// re-tests the defaults itself.
//
//   FUZZMOOR_CONFORMANCE_ROW(InAudio) {
//       ConformanceRow row;
//       row.name = "In.Audio";
//       row.make = [](GeneratorHarness& h) { ...; return std::make_shared<In::Audio>(...); };
//       row.rateClass = RateClass::audio;
//       row.floatValue = [](GeneratorHarness& h, brellin::Generator&) { return busSampleAtOffset; };
//       return row;
//   }
#include "BrellinSynth/Graph/Generator.h"
#include "tests/support/GeneratorHarness.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace fuzzmoor::test {

enum class RateClass {
    audio,                ///< AudioGenerator: plain pull, floatValue from the pull
    blockRateControl,     ///< BlockRateControlGenerator: plain pull, floatValue = previousOutputValue
    controlBlockControl,  ///< ControlGenerator: control-block pull, floatValue = previousOutputValue
    firstElement,         ///< GeneratorArray: rate and scalar reads of its first element
};

enum Marker : unsigned {
    noMarker = 0,
    rootRegistering = 1u << 0,
    doneActionWatchable = 1u << 1,
};

struct ConformanceRow {
    /// The type as the catalogue names it ("In.Audio", "ConstantGeneratorInput").
    std::string name;
    /// Builds one instance; may preset the harness's buses it reads.
    std::function<std::shared_ptr<brellin::Generator>(GeneratorHarness&)> make;
    RateClass rateClass = RateClass::audio;
    /// The expected rate; defaults from the rate class (firstElement rows must say).
    std::optional<brellin::ProcessingRate> rate;
    int outputChannels = 1;
    unsigned markers = noMarker;
    /// Departure: floatValue in the open segment (the graph is h.graph()),
    /// called before anything else pulls the generator in that segment.
    std::function<double(GeneratorHarness&, brellin::Generator&)> floatValue;
    /// Departure: needsInterpolation.
    std::optional<bool> needsInterpolation;
    /// Departure: the pull is not the rate class's (own pulls of parameter nodes).
    bool ownPull = false;
};

std::vector<ConformanceRow>& conformanceCatalogue();

/// Test names and failure messages show the row's name.
inline void PrintTo(const ConformanceRow& row, std::ostream* os) { *os << row.name; }

struct ConformanceRowRegistrar {
    explicit ConformanceRowRegistrar(ConformanceRow row);
};

}  // namespace fuzzmoor::test

#define FUZZMOOR_CONFORMANCE_ROW(id)                                                                    \
    static ::fuzzmoor::test::ConformanceRow conformanceRow_##id();                                      \
    static const ::fuzzmoor::test::ConformanceRowRegistrar conformanceRegistrar_##id{conformanceRow_##id()}; \
    static ::fuzzmoor::test::ConformanceRow conformanceRow_##id()
