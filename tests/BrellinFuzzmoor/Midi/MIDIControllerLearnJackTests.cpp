// Learn end to end over the test command's private JACK server: a test client
// stands in for the foot controller whose control change is learnt.
#include "BrellinFuzzmoor/Midi/MIDIController.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/Midi/MIDI.h"
#include "Platform/Midi/JackMidiBackend.h"
#include "tests/BrellinFuzzmoor/Support/MIDIControllerRig.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/support/JackTestClient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

TEST(MIDIControllerLearnJackTest, Learning) {
    if (!JackTestClient::serverFromEnvironment()) GTEST_SKIP() << JackTestClient::skipReason;
    SessionRig session;
    auto gain = std::make_shared<KnobGainTestPedal>();
    auto board = session.fuzzmoor->addBoard();
    board->add(gain);
    session.fuzzmoor->finalizeBoard(board);
    auto controller = std::make_shared<MIDIController>(session.sharedEngine(), session.fuzzmoor, "Fuzzmoor",
                                                       std::make_shared<platform::JackMidiBackend>());
    int writes = 0;
    controller->onMapChanged = [&] { ++writes; };
    controller->start();
    ASSERT_TRUE(controller->midi().isStarted());

    JackTestClient device(JackTestClient::midiDevice("fz-learnt-controller", 1, 0));
    const std::string port = device.midiPlayerPort(0);
    ASSERT_TRUE(eventually(device, [&] {
        return device.connections(port) == std::vector<std::string>{"Fuzzmoor:BrellinIn"};
    })) << "the client connects every source";

    constexpr std::int64_t level = 2;  // Gain, Mix, Level
    const double levelBefore = gain->level();
    controller->armCCLearn(pedalControl(*gain, level));
    device.playMidi(0, {{0, {0xB2, 11, 100}}});  // controller 11 on channel index 2
    ASSERT_TRUE(eventually(device, [&] {
        session.main().pump();
        return !controller->learnTarget.get();
    }));

    MIDIMap learnt;
    learnt.ccs = {{11, 2, MIDIMap::PedalControl{gain->id(), level, "Test Knob Gain", "Level"}, false}};
    EXPECT_EQ(session.fuzzmoor->midiMap.get(), learnt);
    EXPECT_EQ(writes, 1);
    // Learning only binds: the level is where it was.
    EXPECT_EQ(gain->level(), levelBefore);
    controller->stop();
}

}  // namespace
}  // namespace fuzzmoor::test
