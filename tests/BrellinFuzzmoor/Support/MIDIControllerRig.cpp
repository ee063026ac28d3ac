/*
 * Joins a session, a loopback MIDI backend and a controller, and carries messages between them
 * step by step. Sending writes to the backend, delivering waits for the handlers, and settling
 * also pumps the main thread. The free functions below build bindings, targets and maps.
 */
#include "tests/BrellinFuzzmoor/Support/MIDIControllerRig.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinSynth/Midi/MIDI.h"
#include "Platform/SerialQueue.h"

#include <utility>

namespace fuzzmoor::test {

// The controller uses the session and the backend, so both must stay declared before it in the
// class.
MIDIControllerRig::MIDIControllerRig(InputSource source)
    : session({}, source),
      controller(std::make_shared<MIDIController>(session.sharedEngine(), session.fuzzmoor, "Fuzzmoor", backend)) {}

std::shared_ptr<PedalBoard> MIDIControllerRig::addBoard(const std::vector<std::shared_ptr<Pedal>>& pedals) {
    auto board = fuzzmoor().addBoard();
    for (const auto& pedal : pedals) board->add(pedal);
    fuzzmoor().finalizeBoard(board);
    return board;
}

void MIDIControllerRig::send(const std::vector<brellin::MIDIMessage>& messages) {
    // Zero means no device has been added yet; later calls reuse the first one.
    if (_device == 0) {
        _device = backend->addSource("Foot Controller");
        backend->drain();  // the client has heard of it and connected it
    }
    platform::MidiPacketList packets;
    for (const auto& message : messages) packets.add(message.umpWords());
    backend->write(_device, std::move(packets));
}

void MIDIControllerRig::deliver() {
    backend->drain();
    // The empty block waits its turn on the serial queue, so handlers queued before it have
    // finished when sync returns.
    controller->midi().handlerQueue().sync([] {});
}

void MIDIControllerRig::settle() {
    // Delivery comes first, since the pump can only run what handlers have already posted.
    deliver();
    main().pump();
}

MIDIMap::SwitchBinding programBinding(std::uint8_t program, MIDIMap::Action action,
                                      std::optional<std::uint8_t> channel) {
    return MIDIMap::SwitchBinding{program, channel, std::move(action), std::nullopt};
}

MIDIMap::CCBinding controllerBinding(std::uint8_t controller, MIDIMap::CCTarget target,
                                     std::optional<std::uint8_t> channel, bool inverted) {
    return MIDIMap::CCBinding{controller, channel, std::move(target), inverted};
}

MIDIMap mapOf(std::vector<MIDIMap::SwitchBinding> switches, std::vector<MIDIMap::CCBinding> ccs) {
    MIDIMap map;
    map.switches = std::move(switches);
    map.ccs = std::move(ccs);
    return map;
}

MIDIMap::CCTarget pedalControl(const Pedal& pedal, std::int64_t index) {
    return MIDIMap::PedalControl{pedal.id(), index, std::nullopt, std::nullopt};
}

MIDIMap::CCTarget boardLevel(const PedalBoard& board) { return MIDIMap::BoardLevel{board.id(), std::nullopt}; }

}  // namespace fuzzmoor::test
