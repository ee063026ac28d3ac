#pragma once
// A MIDI controller on a session rig, its MIDI client on the in-process
// loopback backend, the test thread as the main thread on a manual clock.
// The controller is not started; nothing is on the engine until a test adds it.
//
//   MIDIControllerRig rig;
//   auto gain = std::make_shared<KnobGainTestPedal>();
//   rig.addBoard({gain});
//   rig.controller->start();
//   rig.send({MIDIMessage::controlChange(0, 7, 64)});
//   rig.settle();                          // delivered, handled and run on the main thread
#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinSynth/Midi/MIDIMessage.h"
#include "Platform/Midi/LoopbackMidiBackend.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace fuzzmoor::test {

class MIDIControllerRig {
public:
    explicit MIDIControllerRig(InputSource source = InputSource::testLoop());

    Fuzzmoor& fuzzmoor() { return *session.fuzzmoor; }
    DrainedMainExecutor& main() { return session.main(); }

    /// A finalised board holding `pedals` in order.
    std::shared_ptr<PedalBoard> addBoard(const std::vector<std::shared_ptr<Pedal>>& pedals = {});

    /// Plays the messages from the rig's device (a source named "Foot
    /// Controller", plugged in at the first call) as one packet list.
    void send(const std::vector<brellin::MIDIMessage>& messages);
    /// Everything the backend was given has reached the MIDI client's
    /// handlers; nothing is run on the main thread yet.
    void deliver();
    /// deliver(), then one pump of the main executor: what the handlers
    /// posted has run.
    void settle();

    SessionRig session;
    std::shared_ptr<platform::LoopbackMidiBackend> backend = std::make_shared<platform::LoopbackMidiBackend>();
    std::shared_ptr<MIDIController> controller;

private:
    platform::MidiEndpointRef _device = 0;
};

// Bindings and targets with every field spelt out once, here.
MIDIMap::SwitchBinding programBinding(std::uint8_t program, MIDIMap::Action action,
                                      std::optional<std::uint8_t> channel = std::nullopt);
MIDIMap::CCBinding controllerBinding(std::uint8_t controller, MIDIMap::CCTarget target,
                                     std::optional<std::uint8_t> channel = std::nullopt, bool inverted = false);
MIDIMap mapOf(std::vector<MIDIMap::SwitchBinding> switches, std::vector<MIDIMap::CCBinding> ccs = {});
/// Without hints.
MIDIMap::CCTarget pedalControl(const Pedal& pedal, std::int64_t index);
MIDIMap::CCTarget boardLevel(const PedalBoard& board);

}  // namespace fuzzmoor::test
