// The controller end to end over the test command's private JACK server: its
// MIDI client on the JACK backend, a test client standing in for the foot
// controller, and the coordinator's engine on the stepping driver.
#include "BrellinFuzzmoor/Midi/MIDIController.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Midi/MIDI.h"
#include "Platform/Midi/JackMidiBackend.h"
#include "tests/BrellinFuzzmoor/Support/MIDIControllerRig.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/support/JackTestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

// GTEST_SKIP returns from the function it is written in, so this has to be expanded in the test
// body itself, ahead of the rig. The caller supplies the closing semicolon.
#define SKIP_WITHOUT_JACK_SERVER()                \
    if (!JackTestClient::serverFromEnvironment()) \
    GTEST_SKIP() << JackTestClient::skipReason

constexpr double inputLevel = 0.25;

// The phase comes from the frame index alone, with no stored state, so the same function can feed
// the engine and give the expected value of any captured frame.
double sine(std::int64_t n) {
    return inputLevel * std::sin(2.0 * std::numbers::pi * 441.0 * double(n) / SessionRig::sampleRate);
}

/// The session rig on a live input, and a controller named "Fuzzmoor" on JACK.
struct JackControllerRig {
    // The controller is built from the session's engine and coordinator, so `session` must stay
    // declared above `controller`: members are initialised in declaration order, whatever the
    // order of this list.
    JackControllerRig()
        : session({}, InputSource::liveInput(0)),
          controller(std::make_shared<MIDIController>(session.sharedEngine(), session.fuzzmoor, "Fuzzmoor",
                                                      std::make_shared<platform::JackMidiBackend>())) {}

    // Asks the MIDI client directly, so a port counts as soon as the client knows it. `shows`
    // reads the names the controller has published, which catch up only at a detection tick.
    bool lists(const std::string& port) const {
        const auto sources = controller->midi().sources();
        return std::any_of(sources.begin(), sources.end(), [&](const auto& s) { return s.name == port; });
    }
    bool shows(const std::string& port) const {
        const auto names = controller->connectedDeviceNames.get();
        return std::find(names.begin(), names.end(), port) != names.end();
    }

    SessionRig session;
    std::shared_ptr<MIDIController> controller;
};

/// Every frame of the last `blocks` blocks of `heard` is `factor` x the input.
void expectScaledInput(const std::vector<float>& heard, double factor, int blocks) {
    const std::size_t frames = std::size_t(blocks) * SessionRig::blockSize;
    // This also keeps `heard.size() - frames` from wrapping round, since both are unsigned. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_GE(heard.size(), frames);
    // Earlier frames are left out so that a gain change can settle: of 8 rendered blocks the tests
    // compare the last 4. `n` counts from the start of the capture, so frame 0 must carry sine(0),
    // and the input is set again before each render.
    for (std::size_t n = heard.size() - frames; n < heard.size(); ++n)
        ASSERT_NEAR(heard[n], factor * sine(std::int64_t(n)), 2e-5) << "frame " << n;
}

TEST(MIDIControllerJackTest, PlayingThroughBindings) {
    SKIP_WITHOUT_JACK_SERVER();
    JackControllerRig rig;
    auto gain = std::make_shared<KnobGainTestPedal>();
    auto board = rig.session.fuzzmoor->addBoard();
    board->add(gain);
    rig.session.fuzzmoor->finalizeBoard(board);
    rig.session.fuzzmoor->assignMidiMap(
        mapOf({programBinding(5, MIDIMap::RigMute{})}, {controllerBinding(7, pedalControl(*gain, 0))}));
    rig.controller->start();
    ASSERT_TRUE(rig.controller->midi().isStarted());
    rig.session.start();

    // The device joins after the controller has started, so the connection can only come from the
    // client noticing a new port.
    JackTestClient device(JackTestClient::midiDevice("fz-foot-controller", 1, 0));
    const std::string port = device.midiPlayerPort(0);
    ASSERT_TRUE(eventually(device, [&] {
        return device.connections(port) == std::vector<std::string>{"Fuzzmoor:BrellinIn"};
    })) << "the client connects every source";

    // The board's output stage scales by its master gain.
    const double stage = board->outputStageNodes().masterGainNode->value();
    // The knob is still at the top of its range, where the pedal passes the signal at full level,
    // so the output stage is the only factor.
    rig.session.setInput(sine);
    expectScaledInput(rig.session.renderGuarded(8)[0], stage, 4);

    device.playMidi(0, {{0, {0xB0, 7, 64}}});
    // The values 0 to 127 are spread over the knob's 0 to 10, so 64 gives 5.0394 and the signal
    // below drops to 0.50394 of its earlier level.
    const double expected = 64.0 / 127.0 * 10.0;
    ASSERT_TRUE(eventually(device, [&] {
        // The message takes effect on the main queue, so the wait has to pump it or the knob would
        // never move.
        rig.session.main().pump();
        return gain->gain.node()->value() != KnobGainTestPedal::gainRange.upper;
    }));
    EXPECT_NEAR(gain->gain.node()->value(), 5.0394, 1e-4);
    EXPECT_DOUBLE_EQ(gain->gain.node()->value(), expected);
    rig.session.setInput(sine);
    expectScaledInput(rig.session.renderGuarded(8)[0], stage * expected / 10.0, 4);

    device.playMidi(0, {{0, {0xC0, 5}}});
    ASSERT_TRUE(eventually(device, [&] {
        rig.session.main().pump();
        return rig.session.fuzzmoor->rigMuted.get();
    }));
    rig.session.setInput(sine);
    const auto heard = rig.session.renderGuarded(8);
    for (int output = 0; output < 2; ++output) {
        const auto& lane = heard[std::size_t(output)];
        // The comparison is by magnitude but the iterator yields the signed sample, so a negative
        // peak needs the outer abs. Only the last two blocks count, when the ramp is over.
        const double peak = std::abs(*std::max_element(lane.end() - 2 * SessionRig::blockSize, lane.end(),
                                                       [](float a, float b) { return std::abs(a) < std::abs(b); }));
        EXPECT_LT(peak, 1e-9) << "output " << output << " after the mute ramp";
    }
}

// The device is the only source on the server, so it alone makes the
// controller connected.
TEST(MIDIControllerJackTest, Devices) {
    SKIP_WITHOUT_JACK_SERVER();
    JackControllerRig rig;
    // The waits run through this second client because the device itself does not exist for part
    // of the test.
    JackTestClient observer(JackTestClient::midiDevice("fz-device-observer", 0, 0));
    rig.controller->start();
    ASSERT_EQ(rig.controller->midi().sources(), std::vector<brellin::MIDISource>{});
    EXPECT_FALSE(rig.controller->isConnected.get());

    std::optional<JackTestClient> device;
    device.emplace(JackTestClient::midiDevice("fz-plugged-device", 1, 0));
    const std::string port = device->midiPlayerPort(0);
    ASSERT_TRUE(eventually(observer, [&] { return rig.lists(port); }));
    EXPECT_FALSE(rig.shows(port)) << "not before the next tick";
    // Nothing has advanced the main queue since the device appeared, so this is the first tick
    // that can publish it.
    rig.session.main().advance(MIDIController::detectionInterval);
    EXPECT_EQ(rig.controller->connectedDeviceNames.get(), std::vector<std::string>{port});
    EXPECT_TRUE(rig.controller->isConnected.get());

    device.reset();
    ASSERT_TRUE(eventually(observer, [&] { return !rig.lists(port); }));
    EXPECT_TRUE(rig.shows(port)) << "not before the next tick";
    rig.session.main().advance(MIDIController::detectionInterval);
    EXPECT_TRUE(rig.controller->connectedDeviceNames.get().empty());
    EXPECT_FALSE(rig.controller->isConnected.get());
}

}  // namespace
}  // namespace fuzzmoor::test
