// The engine's MIDI client end to end over the test command's private JACK
// server: test clients stand in for devices and other programs.
#include "BrellinSynth/Midi/MIDI.h"

#include "BrellinSynth/Engine/Core/BrellinMessageContext.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "Platform/Midi/JackMidiBackend.h"
#include "Platform/SerialQueue.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GuardedRender.h"
#include "tests/support/JackTestClient.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace brellin;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Generous: only a hang runs into it.
constexpr auto hang = 30s;

#define SKIP_WITHOUT_JACK_SERVER()                \
    if (!JackTestClient::serverFromEnvironment()) \
    GTEST_SKIP() << JackTestClient::skipReason

// What one handler was called with, for the test thread to wait on.
class Heard {
public:
    MIDI::Handler handler() {
        return [this](const MIDIMessage& message, const BrellinMessageContext&) {
            std::lock_guard lock(_mutex);
            _messages.push_back(message);
            _changed.notify_all();
        };
    }
    std::vector<MIDIMessage> messages() const {
        std::lock_guard lock(_mutex);
        return _messages;
    }
    bool waitFor(std::size_t count) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, hang, [&] { return _messages.size() >= count; });
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<MIDIMessage> _messages;
};


std::size_t entriesIn(const char* folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

template <class Endpoint>
std::optional<Endpoint> named(const std::vector<Endpoint>& list, const std::string& name) {
    for (const Endpoint& e : list)
        if (e.name == name)
            return e;
    return std::nullopt;
}

Bytes sysexEvent(std::size_t payload) {
    Bytes bytes(payload + 2);
    bytes.front() = 0xF0;
    for (std::size_t i = 0; i < payload; ++i)
        bytes[i + 1] = static_cast<std::uint8_t>(i * 5 & 0x7F);
    bytes.back() = 0xF7;
    return bytes;
}

Bytes payloadOf(const Bytes& sysex) { return Bytes(sysex.begin() + 1, sysex.end() - 1); }

struct Client {
    Client() : rig(), midi(rig.engine, "Fuzzmoor", std::make_shared<platform::JackMidiBackend>()) {}
    EngineRig rig;
    MIDI midi;
};

// Started, the client's two ports are on the server. A device plugged in
// afterwards shows among the sources and is connected to "BrellinIn"
// without a restart; unplugged, it leaves the list.
TEST(MIDIJackTest, PortsAndHotPlug) {
    SKIP_WITHOUT_JACK_SERVER();
    Client c;
    c.midi.start();
    JackTestClient observer(JackTestClient::midiDevice("fz-midi-observer", 0, 0));
    EXPECT_EQ(observer.ports(JackTestClient::portsOf("Fuzzmoor"), false), std::vector<std::string>{"Fuzzmoor:BrellinIn"});
    EXPECT_EQ(observer.ports(JackTestClient::portsOf("Fuzzmoor"), true), std::vector<std::string>{"Fuzzmoor:BrellinOut"});

    std::optional<JackTestClient> plugged;
    plugged.emplace(JackTestClient::midiDevice("fz-midi-keyboard", 1, 0));
    const std::string port = plugged->midiPlayerPort(0);
    EXPECT_TRUE(eventually(observer, [&] {
        return named(c.midi.sources(), port) &&
               plugged->connections(port) == std::vector<std::string>{"Fuzzmoor:BrellinIn"};
    })) << "the plugged-in port is not listed and connected";

    plugged.reset();
    EXPECT_TRUE(eventually(observer, [&] { return !named(c.midi.sources(), port); }));
}

// What a device plays reaches both handlers in order as messages: a
// velocity-0 note-on as a note-off, the three bends exact, the 300-byte
// System Exclusive event once with its 298 data bytes.
TEST(MIDIJackTest, HandlersReceiveWhatADevicePlays) {
    SKIP_WITHOUT_JACK_SERVER();
    Client c;
    Heard a, b;
    c.midi.addHandler("A", a.handler());
    c.midi.addHandler("B", b.handler());
    JackTestClient keyboard(JackTestClient::midiDevice("fz-midi-player", 1, 0));
    c.midi.start();
    const std::string port = keyboard.midiPlayerPort(0);
    ASSERT_TRUE(eventually(keyboard, [&] { return !keyboard.connections(port).empty(); }));

    const Bytes sysex = sysexEvent(298);
    const std::vector<Bytes> played = {{0x90, 60, 100}, {0x90, 60, 0},    {0xB0, 7, 100}, {0xE0, 0, 0},
                                       {0xE0, 0, 0x40}, {0xE0, 0x7F, 0x7F}, {0xC0, 5},      {0xF8},
                                       sysex};
    std::vector<JackTestClient::MidiEvent> events;
    for (std::size_t i = 0; i < played.size(); ++i)
        events.push_back({i * 64, played[i]});
    keyboard.playMidi(0, events);

    const std::vector<MIDIMessage> expected = {
        MIDIMessage::noteOn(0, 60, 100),   MIDIMessage::noteOff(0, 60, 0), MIDIMessage::controlChange(0, 7, 100),
        MIDIMessage::pitchBend(0, -8192),  MIDIMessage::pitchBend(0, 0),   MIDIMessage::pitchBend(0, 8191),
        MIDIMessage::programChange(0, 5),  MIDIMessage::clock(),           MIDIMessage::sysex(payloadOf(sysex)),
    };
    ASSERT_TRUE(a.waitFor(expected.size()));
    ASSERT_TRUE(b.waitFor(expected.size()));
    c.midi.handlerQueue().sync([] {});
    EXPECT_EQ(a.messages(), expected);
    EXPECT_EQ(b.messages(), expected);
}

class TestTone : public SynthesizerBase {
public:
    UIParam _gain{this, "_gain", 0.0};
    void build() override { output(ValidBus(std::int64_t{0}), _gain.node()); }
};

// A control change turned by a handler into a parameter write reaches the
// engine's output once the main thread turns, and the render that plays it
// neither allocates, locks nor waits.
TEST(MIDIJackTest, AControlChangeReachesTheEngineThroughAHandler) {
    SKIP_WITHOUT_JACK_SERVER();
    Client c;
    c.rig.engine->start();
    auto tone = std::make_shared<TestTone>();
    c.rig.engine->add(tone);
    Heard heard;
    c.midi.addHandler("gain", [&](const MIDIMessage& message, const BrellinMessageContext& context) {
        if (const auto* cc = message.as<MIDIMessage::ControlChange>())
            context.set("gain", cc->value / 127.0, tone);
        heard.handler()(message, context);
    });
    JackTestClient keyboard(JackTestClient::midiDevice("fz-midi-knob", 1, 0));
    c.midi.start();
    ASSERT_TRUE(eventually(keyboard, [&] { return !keyboard.connections(keyboard.midiPlayerPort(0)).empty(); }));
    keyboard.playMidi(0, {{0, {0xB0, 7, 100}}});
    ASSERT_TRUE(heard.waitFor(1));
    c.midi.handlerQueue().sync([] {});

    c.rig.main.pump();
    guardedRender(*c.rig.driver, [&] { c.rig.driver->step(4); });
    for (const float sample : c.rig.bus(0))
        ASSERT_FLOAT_EQ(sample, static_cast<float>(100.0 / 127.0));
}

// A send reaches its destination and nothing else, exactly; a SysEx goes as
// one event with its framing.
TEST(MIDIJackTest, SendsReachOneDestinationExactly) {
    SKIP_WITHOUT_JACK_SERVER();
    Client c;
    JackTestClient d(JackTestClient::midiDevice("fz-midi-synth", 0, 1));
    JackTestClient other(JackTestClient::midiDevice("fz-midi-other", 0, 1));
    c.midi.start();
    const auto to = named(c.midi.destinations(), d.midiRecorderPort(0));
    ASSERT_TRUE(to);
    ASSERT_TRUE(named(c.midi.destinations(), other.midiRecorderPort(0)));

    c.midi.send(MIDIMessage::controlChange(0, 7, 100), *to);
    const Bytes sysex = sysexEvent(20);
    c.midi.send(MIDIMessage::sysex(payloadOf(sysex)), *to);
    ASSERT_TRUE(d.waitForMidiEvents(0, 2, hang));
    const auto heard = d.midiRecording(0);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].bytes, (Bytes{0xB0, 0x07, 0x64}));
    EXPECT_EQ(heard[1].bytes, sysex);
    // Anything sent the other way would have arrived with them or a cycle later.
    ASSERT_TRUE(other.waitForCycles(3, hang));
    EXPECT_EQ(other.midiRecordedCount(0), 0u);
}

// The virtual output reaches a program listening to it and never comes back
// into our own handlers; what a program writes into the virtual input
// reaches them.
TEST(MIDIJackTest, VirtualEndpoints) {
    SKIP_WITHOUT_JACK_SERVER();
    Client c;
    Heard heard;
    c.midi.addHandler("all", heard.handler());
    // The program's output is a source like any other, which the start
    // connects to "BrellinIn"; opened first, no hot-plug can connect it again
    // after that path is taken away below to hear the virtual input alone.
    JackTestClient program(JackTestClient::midiDevice("fz-midi-program", 1, 1));
    c.midi.start();
    c.midi.createVirtualOutput("Fuzzmoor Out");
    c.midi.createVirtualInput("Fuzzmoor In");

    program.connect("Fuzzmoor:Fuzzmoor Out", program.midiRecorderPort(0));
    c.midi.sendVirtual(MIDIMessage::noteOn(0, 60, 100));
    ASSERT_TRUE(program.waitForMidiEvents(0, 1, hang));
    EXPECT_EQ(program.midiRecording(0).front().bytes, (Bytes{0x90, 60, 100}));

    const std::string out = program.midiPlayerPort(0);
    const std::vector<std::string> viaBrellinIn = {"Fuzzmoor:BrellinIn"};
    const std::vector<std::string> viaVirtualInput = {"Fuzzmoor:Fuzzmoor In"};
    ASSERT_TRUE(eventually(program, [&] { return program.connections(out) == viaBrellinIn; }));
    program.disconnect(out, "Fuzzmoor:BrellinIn");
    program.connect(out, "Fuzzmoor:Fuzzmoor In");
    // The server shows a connection change from its next cycle on.
    ASSERT_TRUE(eventually(program, [&] { return program.connections(out) == viaVirtualInput; }));
    program.playMidi(0, {{0, {0x91, 61, 101}}});
    ASSERT_TRUE(heard.waitFor(1));
    c.midi.handlerQueue().sync([] {});
    EXPECT_EQ(heard.messages(), std::vector<MIDIMessage>{MIDIMessage::noteOn(1, 61, 101)})
        << "the virtual output's note came back in, or the virtual input's did not arrive";
}

// stop() takes every port of the client off the server and start() works
// again; ten cycles leave threads and open files where the first left them.
// A started client dropped while messages stream in goes quietly.
TEST(MIDIJackTest, StopStartAndDropLeaveNothingBehind) {
    SKIP_WITHOUT_JACK_SERVER();
    std::optional<Client> c;
    c.emplace();
    JackTestClient observer(JackTestClient::midiDevice("fz-midi-watch", 1, 0));
    std::size_t threads = 0, files = 0;
    for (int cycle = 0; cycle < 11; ++cycle) {
        SCOPED_TRACE(cycle);
        c->midi.start();
        c->midi.createVirtualOutput("Fuzzmoor Out");
        ASSERT_EQ(observer.ports(JackTestClient::portsOf("Fuzzmoor"), true).size(), 2u);
        c->midi.stop();
        EXPECT_TRUE(observer.ports(JackTestClient::portsOf("Fuzzmoor"), true).empty());
        EXPECT_TRUE(observer.ports(JackTestClient::portsOf("Fuzzmoor"), false).empty());
        if (cycle == 0) {
            threads = entriesIn("/proc/self/task");
            files = entriesIn("/proc/self/fd");
        }
    }
    EXPECT_EQ(entriesIn("/proc/self/task"), threads);
    EXPECT_EQ(entriesIn("/proc/self/fd"), files);

    Heard heard;
    c->midi.addHandler("all", heard.handler());
    c->midi.start();
    ASSERT_TRUE(eventually(observer, [&] { return !observer.connections(observer.midiPlayerPort(0)).empty(); }));
    std::vector<JackTestClient::MidiEvent> stream;
    for (std::uint64_t i = 0; i < 2000; ++i)
        stream.push_back({i * 16, {0x90, static_cast<std::uint8_t>(i & 0x7F), 1}});
    observer.playMidi(0, stream);
    ASSERT_TRUE(heard.waitFor(10));
    c.reset();
    EXPECT_TRUE(observer.ports(JackTestClient::portsOf("Fuzzmoor"), false).empty());
}

// The client made without a backend takes the one FUZZMOOR_MIDI_BACKEND
// names: JACK starts on the server, no MIDI fails its start with its status.
TEST(MIDIJackTest, TheDefaultBackendFollowsTheEnvironment) {
    SKIP_WITHOUT_JACK_SERVER();
    EngineRig rig;
    {
        ScopedEnvironment forced("FUZZMOOR_MIDI_BACKEND", "jack");
        MIDI midi(rig.engine, "Fuzzmoor");
        EXPECT_EQ(midi.backend()->name(), "jack");
        midi.start();
        JackTestClient observer(JackTestClient::midiDevice("fz-midi-default", 0, 0));
        EXPECT_EQ(observer.ports(JackTestClient::portsOf("Fuzzmoor"), false), std::vector<std::string>{"Fuzzmoor:BrellinIn"});
    }
    {
        ScopedEnvironment forced("FUZZMOOR_MIDI_BACKEND", "none");
        MIDI midi(rig.engine, "Fuzzmoor");
        EXPECT_EQ(midi.backend()->name(), "none");
        try {
            midi.start();
            ADD_FAILURE() << "started without MIDI";
        } catch (const MIDIError& error) {
            EXPECT_EQ(error.kind(), MIDIError::Kind::clientCreateFailed);
            EXPECT_LT(error.status(), 0);
        }
    }
}

}  // namespace
}  // namespace fuzzmoor::test
