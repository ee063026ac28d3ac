// Catalogue rows of the routing generators.
#include "BrellinSynth/Graph/ConstantGeneratorInput.h"
#include "BrellinSynth/Generators/Bus/In.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "BrellinSynth/Generators/Routing/Select.h"
#include "BrellinSynth/Generators/Routing/SumChannels.h"
#include "tests/support/ConformanceCatalogue.h"

#include <memory>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

/// A two-channel source: buses 30 and 31 carry 0.5 and -0.25 everywhere.
std::shared_ptr<In::Audio> twoChannelSource(GeneratorHarness& h) {
    h.fillAudioBus(30, 0.5f);
    h.fillAudioBus(31, -0.25f);
    // Starting at bus 30 with two channels, channel 0 reads bus 30 and channel 1 reads bus 31. The
    // values differ in size and sign, so a swapped channel is noticed.
    return std::make_shared<In::Audio>(ValidBus(AudioBus{30, 2}));
}

FUZZMOOR_CONFORMANCE_ROW(ChannelSelectAudio) {
    ConformanceRow row;
    row.name = "ChannelSelect.Audio";
    // The source is built inside make because it has to fill the buses of the very harness that
    // will pull the generator.
    row.make = [](GeneratorHarness& h) { return std::make_shared<ChannelSelect::Audio>(twoChannelSource(h), 1); };
    row.rateClass = RateClass::audio;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(ChannelSelectControl) {
    ConformanceRow row;
    row.name = "ChannelSelect.Control";
    row.make = [](GeneratorHarness& h) { return std::make_shared<ChannelSelect::Control>(twoChannelSource(h), 1); };
    // A pull of this generator is one ramp over the whole segment, whatever the control block
    // size, unlike Select.Control below.
    row.rateClass = RateClass::blockRateControl;
    // Reads its source's channel now, not its last output.
    row.floatValue = [](GeneratorHarness&, Generator&) { return -0.25; };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(ChannelSelectControlMissingChannel) {
    ConformanceRow row;
    row.name = "ChannelSelect.Control (missing channel)";
    // The source has channels 0 and 1, so index 2 is the first one past the end and the scalar
    // read gives 0.0.
    row.make = [](GeneratorHarness& h) { return std::make_shared<ChannelSelect::Control>(twoChannelSource(h), 2); };
    row.rateClass = RateClass::blockRateControl;
    row.floatValue = [](GeneratorHarness&, Generator&) { return 0.0; };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(SelectAudio) {
    ConformanceRow row;
    row.name = "Select.Audio";
    row.make = [](GeneratorHarness& h) {
        // Index 1 picks the bus source; the constant 0.1 in front of it would be heard if the
        // index were ignored.
        return std::make_shared<Select::Audio>(1, std::vector<ValidGeneratorInput>{0.1, twoChannelSource(h)});
    };
    row.rateClass = RateClass::audio;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(SelectControl) {
    ConformanceRow row;
    row.name = "Select.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<Select::Control>(1, std::vector<ValidGeneratorInput>{10.0, 20.0});
    };
    // The ramp takes one control block and then holds, so the control block size matters here,
    // while the channel selects follow the segment length.
    row.rateClass = RateClass::controlBlockControl;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(SumChannelsAudio) {
    ConformanceRow row;
    row.name = "SumChannels.Audio";
    // The two buses add up to 0.25 and do not cancel, so the summed signal differs from silence
    // and from either bus alone.
    row.make = [](GeneratorHarness& h) { return std::make_shared<SumChannels::Audio>(twoChannelSource(h), 2.0); };
    row.rateClass = RateClass::audio;
    return row;
}

}  // namespace
}  // namespace fuzzmoor::test
