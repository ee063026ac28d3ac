// Catalogue rows of the bus generators: their departures read the buses.
#include "BrellinSynth/Graph/ConstantGeneratorInput.h"
#include "BrellinSynth/Generators/Bus/In.h"
#include "BrellinSynth/Generators/Bus/MixIn.h"
#include "BrellinSynth/Generators/Bus/Out.h"
#include "BrellinSynth/Generators/Bus/ReplaceOut.h"
#include "tests/support/ConformanceCatalogue.h"

#include <memory>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr std::int64_t audioBusIndex = 10;
constexpr std::int64_t controlBusIndex = 7;

/// Bus 10 carries frame k = k / 100 (so the value depends on the offset);
/// control bus 7 holds 3.25.
void presetBuses(GeneratorHarness& h) {
    // Bus 10 holds a ramp instead of one value, so reading at the wrong offset gives a wrong
    // number: offset 25 must read 0.25.
    for (int k = 0; k < h.blockSize(); ++k) h.audioBus(audioBusIndex)[k] = static_cast<float>(k) / 100.0f;
    h.controlBus(controlBusIndex) = 3.25f;
}

// Reads at the graph's current bus offset each time it is called, so the result follows the
// segment being computed.
double audioBusAtOffset(GeneratorHarness& h, Generator&) {
    return static_cast<double>(h.audioBus(audioBusIndex)[h.graph().busOffset]);
}
// A control bus holds a single value, so unlike the audio version no offset is involved.
double controlBusValue(GeneratorHarness& h, Generator&) { return static_cast<double>(h.controlBus(controlBusIndex)); }

FUZZMOOR_CONFORMANCE_ROW(InAudio) {
    ConformanceRow row;
    row.name = "In.Audio";
    row.make = [](GeneratorHarness& h) {
        // The buses are filled while the generator is being made, so they hold their values before
        // anything can pull it.
        presetBuses(h);
        // Two channels starting at bus 10, which is why the row declares two output channels. Only
        // bus 10 is preset.
        return std::make_shared<In::Audio>(ValidBus(AudioBus{audioBusIndex, 2}));
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    row.floatValue = audioBusAtOffset;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(InControl) {
    ConformanceRow row;
    row.name = "In.Control";
    row.make = [](GeneratorHarness& h) {
        presetBuses(h);
        return std::make_shared<In::Control>(ValidBus(ControlBus{controlBusIndex, 1}));
    };
    row.rateClass = RateClass::blockRateControl;
    row.floatValue = controlBusValue;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(InAudioOutOfRange) {
    ConformanceRow row;
    row.name = "In.Audio (bus past the end)";
    row.make = [](GeneratorHarness&) { return std::make_shared<In::Audio>(ValidBus(std::int64_t{100000})); };
    row.rateClass = RateClass::audio;
    // There is no bus to read at this index, so the expected value is a plain 0 and the buses are
    // not preset.
    row.floatValue = [](GeneratorHarness&, Generator&) { return 0.0; };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(MixInAudio) {
    ConformanceRow row;
    row.name = "MixIn.Audio";
    row.make = [](GeneratorHarness& h) {
        presetBuses(h);
        // The same bus is listed twice, so the row also covers duplicates in the list.
        return std::make_shared<MixIn::Audio>(std::vector<AudioBus>{{audioBusIndex, 1}, {audioBusIndex, 1}});
    };
    row.rateClass = RateClass::audio;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(OutAudio) {
    ConformanceRow row;
    row.name = "Out.Audio";
    row.make = [](GeneratorHarness&) {
        // Writes to bus 20, away from the preset buses 10 and 7.
        return Out::Audio::make(ValidBus(std::int64_t{20}), std::make_shared<ConstantGeneratorInput>(0.5));
    };
    row.rateClass = RateClass::audio;
    row.markers = rootRegistering;
    // Stays 0 although the input is 0.5: the value is not the signal sent to the bus.
    row.floatValue = [](GeneratorHarness&, Generator&) { return 0.0; };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(ReplaceOutAudio) {
    ConformanceRow row;
    row.name = "ReplaceOut.Audio";
    row.make = [](GeneratorHarness&) {
        return ReplaceOut::Audio::make(ValidBus(std::int64_t{20}), std::make_shared<ConstantGeneratorInput>(0.5));
    };
    row.rateClass = RateClass::audio;
    row.markers = rootRegistering;
    // As for Out.Audio, 0 whatever the input.
    row.floatValue = [](GeneratorHarness&, Generator&) { return 0.0; };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(OutControl) {
    ConformanceRow row;
    row.name = "Out.Control";
    row.make = [](GeneratorHarness& h) {
        // The preset matters for a writer too, since the row's value is read back from this same
        // bus.
        presetBuses(h);
        return Out::Control::make(ValidBus(ControlBus{controlBusIndex, 1}), 0.25);
    };
    row.rateClass = RateClass::blockRateControl;
    row.markers = rootRegistering;
    // Looked up when called, not when the row is built, so it gives what the bus holds at that
    // moment, including anything written since the preset 3.25.
    row.floatValue = controlBusValue;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(ReplaceOutControl) {
    ConformanceRow row;
    row.name = "ReplaceOut.Control";
    row.make = [](GeneratorHarness& h) {
        presetBuses(h);
        return ReplaceOut::Control::make(ValidBus(ControlBus{controlBusIndex, 1}), 0.25);
    };
    row.rateClass = RateClass::blockRateControl;
    row.markers = rootRegistering;
    // Read from the bus at the time of the call, as in Out.Control, and not taken from the input
    // 0.25.
    row.floatValue = controlBusValue;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(OutControlOutOfRange) {
    ConformanceRow row;
    row.name = "Out.Control (bus past the end)";
    row.make = [](GeneratorHarness&) { return Out::Control::make(ValidBus(ControlBus{1000000, 1}), 0.25); };
    row.rateClass = RateClass::blockRateControl;
    row.markers = rootRegistering;
    // With no bus at this index there is nothing to read back, so the value is 0 instead of
    // controlBusValue, which would look at bus 7.
    row.floatValue = [](GeneratorHarness&, Generator&) { return 0.0; };
    return row;
}

}  // namespace
}  // namespace fuzzmoor::test
