/*
 * Checks the way from a host's linked event list to a pool voice in two halves that share no
 * state. Hand-built events are dispatched to a recording handler, which shows the decoding and its
 * order. Ready-made messages then go straight to a pool binding, whose closures leave their traces
 * in a rig and in the voices' parameters; no audio is rendered.
 */
#include "BrellinSynth/PlugIn/BrellinAUVoicePoolBinding.h"
#include "BrellinSynth/PlugIn/MIDIHandler.h"

#include "BrellinSynth/Engine/Parameters/LiveParam.h"
#include "tests/BrellinSynth/PlugIn/PlugInTestRig.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/TestPlugInHost.h"

#include <gtest/gtest.h>

namespace fuzzmoor::test {
namespace {

using brellin::MIDIMessage;
using brellin::plugin::RenderEvent;
using brellin::plugin::RenderEventType;

RenderEvent midiEvent(std::int64_t time, std::uint8_t status, std::uint8_t d1, std::uint8_t d2,
                      RenderEventType type = RenderEventType::midi) {
    RenderEvent event;
    event.eventSampleTime = time;
    event.eventType = type;
    event.data[0] = status;
    event.data[1] = d1;
    event.data[2] = d2;
    return event;
}

TEST(MIDIHandlerTest, DispatchDecodesMIDIEventsInListOrderAndSkipsTheRest) {
    std::vector<RenderEvent> events{midiEvent(10, 0x93, 60, 100), midiEvent(11, 0x90, 61, 0),
                                    midiEvent(12, 0x01, 2, 3, RenderEventType::parameter),
                                    midiEvent(13, 0xB2, 7, 99), midiEvent(14, 0xC5, 12, 0)};
    // The links point into the vector's own storage, so it must not grow after this. The last
    // event keeps its default `next`, which ends the list.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) events[i].next = &events[i + 1];
    std::vector<std::pair<MIDIMessage, std::int64_t>> heard;
    const brellin::MIDIHandler record = [&](const MIDIMessage& m, std::int64_t t) { heard.emplace_back(m, t); };
    brellin::dispatchMIDIEvents(events.data(), &record);
    // The low four bits of the status are the channel: 0x93 is a note-on for channel 3. The
    // note-on with velocity 0 arrives as a note-off, and the parameter event at 12 is missing.
    const std::vector<std::pair<MIDIMessage, std::int64_t>> expected{
        {MIDIMessage::noteOn(3, 60, 100), 10}, {MIDIMessage::noteOff(0, 61, 0), 11},
        {MIDIMessage::controlChange(2, 7, 99), 13}, {MIDIMessage::programChange(5, 12), 14}};
    EXPECT_EQ(heard, expected);

    // Without a handler nothing is read at all.
    brellin::dispatchMIDIEvents(events.data(), nullptr);
    EXPECT_EQ(heard.size(), expected.size());
}

/// A voice with a note and a level the binding's closures set.
class ToneVoice final : public brellin::SynthesizerBase {
public:
    brellin::LiveParam _frequency{this, "_frequency", 0.0};
    brellin::LiveParam _amp{this, "_amp", 0.0};
};

struct BindingRig {
    // The closures capture `this`, so the rig must outlive each binding made here. Bindings from
    // one rig share its pool and its counters.
    brellin::BrellinAUVoicePoolBinding<ToneVoice> binding(std::optional<std::uint8_t> filter) {
        return {pool, filter,
                [this](ToneVoice& voice, int note, double velocity) {
                    voice._frequency.set(note);
                    voice._amp.set(velocity);
                    ++noteOns;
                },
                [this](ToneVoice&, int note) { offNotes.push_back(note); }};
    }

    EngineRig rig;
    // Must stay below `rig`, whose engine this initializer uses.
    std::shared_ptr<brellin::VoicePool<ToneVoice>> pool = fourVoicePool<ToneVoice>(*rig.engine);
    int noteOns = 0;
    std::vector<int> offNotes;
};

TEST(BrellinAUVoicePoolBindingTest, PlaysTheFilteredChannelWithVelocityAsAFraction) {
    BindingRig rig;
    auto filtered = rig.binding(2);
    filtered.handle(MIDIMessage::noteOn(0, 60, 100), 0);
    EXPECT_EQ(rig.noteOns, 0);
    filtered.handle(MIDIMessage::controlChange(2, 7, 1), 0);
    EXPECT_EQ(rig.noteOns, 0);

    auto all = rig.binding(std::nullopt);
    all.handle(MIDIMessage::noteOn(9, 64, 127), 12345);
    ASSERT_EQ(rig.noteOns, 1);
    EXPECT_EQ(rig.pool->voices()[0]->_amp.value(), 1.0);
    EXPECT_EQ(rig.pool->voices()[0]->_frequency.value(), 64.0);

    // No voice plays note 60, yet the off closure runs once for each of the four voices, with the
    // note-off's number.
    all.handle(MIDIMessage::noteOff(9, 60, 0), 0);
    EXPECT_EQ(rig.offNotes, (std::vector<int>{60, 60, 60, 60}));
}

}  // namespace
}  // namespace fuzzmoor::test
