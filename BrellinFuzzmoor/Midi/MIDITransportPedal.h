#pragma once
// What a pedal with one primary transport action (a freeze, a capture) offers
// to MIDI and key bindings: one press of its footswitch. A pedal kind derives
// from Pedal and from this; the controller asks each pedal at run time.
#include <string>

namespace fuzzmoor {

class MIDITransportPedal {
public:
    virtual ~MIDITransportPedal() = default;

    /// The action's name; the mapping views label the pedal's transport row with it.
    virtual std::string midiTransportName() const = 0;
    /// Performs the action once, as one footswitch press. Main thread.
    virtual void toggleMIDITransport() = 0;

protected:
    MIDITransportPedal() = default;
    MIDITransportPedal(const MIDITransportPedal&) = default;
    MIDITransportPedal& operator=(const MIDITransportPedal&) = default;
};

}  // namespace fuzzmoor
