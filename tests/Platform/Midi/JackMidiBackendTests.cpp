// The JACK MIDI backend against the test command's private server, with test
// clients standing in for devices: ports, hot-plug, receiving, sending to one
// destination, virtual endpoints, disposal, and the process routine under the
// allocation guard.
#include "Platform/Midi/JackMidiBackend.h"
#include "Platform/Midi/MidiByteStream.h"
#include "Platform/Midi/MidiWords.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GuardedMidiProcess.h"
#include "tests/support/JackTestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

using platform::JackMidiBackend;
using platform::MidiEndpointInfo;
using platform::MidiNotification;
using Bytes = std::vector<std::uint8_t>;

// Generous: only a hang runs into it.
constexpr auto hang = 30s;

#define SKIP_WITHOUT_JACK_SERVER()                \
    if (!JackTestClient::serverFromEnvironment()) \
    GTEST_SKIP() << JackTestClient::skipReason

// What the backend's threads hand over, kept for the test thread to wait on.
class Inbox {
public:
    platform::MidiReceiveCallback receiver() {
        return [this](const platform::MidiPacketList& packets) {
            std::lock_guard lock(_mutex);
            const auto words = packets.words();
            _words.insert(_words.end(), words.begin(), words.end());
            _changed.notify_all();
        };
    }
    platform::MidiNotifyCallback notifier() {
        return [this](MidiNotification n) {
            std::lock_guard lock(_mutex);
            _notifications.push_back(n);
            _changed.notify_all();
        };
    }
    /// The messages received so far, as bytes.
    std::vector<Bytes> messages() const {
        std::lock_guard lock(_mutex);
        return platform::midi::messagesFromWords(_words);
    }
    std::size_t count(MidiNotification n) const {
        std::lock_guard lock(_mutex);
        return static_cast<std::size_t>(std::count(_notifications.begin(), _notifications.end(), n));
    }
    template <class Condition>
    bool waitFor(Condition&& condition) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, hang, [&] {
            lock.unlock();
            const bool met = condition();
            lock.lock();
            return met;
        });
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::uint32_t> _words;
    std::vector<MidiNotification> _notifications;
};

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<platform::MidiEndpointRef> refNamed(const std::vector<MidiEndpointInfo>& list, const std::string& name) {
    for (const MidiEndpointInfo& e : list)
        if (e.name == name)
            return e.ref;
    return std::nullopt;
}

Bytes sysexOf(std::size_t payload) {
    Bytes bytes{0xF0};
    for (std::size_t i = 0; i < payload; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i * 7 & 0x7F));
    bytes.push_back(0xF7);
    return bytes;
}

std::vector<Bytes> bytesOf(const std::vector<JackTestClient::RecordedMidiEvent>& events) {
    std::vector<Bytes> bytes;
    for (const auto& e : events)
        bytes.push_back(e.bytes);
    return bytes;
}

// A started client's ports are on the server and never among its own lists;
// a device client that opens later is announced and listed both ways, and
// announced again when it leaves. Disposing the client takes every port.
TEST(JackMidiBackendTest, PortsListsAndHotPlug) {
    SKIP_WITHOUT_JACK_SERVER();
    Inbox inbox;
    JackMidiBackend backend;
    EXPECT_EQ(backend.name(), "jack");
    const auto client = backend.createClient("fz-jmb-ports", inbox.notifier());
    ASSERT_EQ(client.status, 0);
    const std::string name = backend.jackClientName(client.ref);
    ASSERT_EQ(backend.createInputPort(client.ref, "BrellinIn", {}).status, 0);
    ASSERT_EQ(backend.createOutputPort(client.ref, "BrellinOut").status, 0);

    JackTestClient observer(JackTestClient::midiDevice("fz-jmb-observer", 0, 0));
    EXPECT_EQ(observer.ports(JackTestClient::portsOf(name), false), std::vector<std::string>{name + ":BrellinIn"});
    EXPECT_EQ(observer.ports(JackTestClient::portsOf(name), true), std::vector<std::string>{name + ":BrellinOut"});

    std::optional<JackTestClient> plugged;
    plugged.emplace(JackTestClient::midiDevice("fz-jmb-plugged", 1, 1));
    const std::string out = plugged->midiPlayerPort(0);
    const std::string in = plugged->midiRecorderPort(0);
    ASSERT_TRUE(inbox.waitFor([&] { return inbox.count(MidiNotification::objectAdded) > 0; }));
    const auto sources = backend.sources();
    const auto destinations = backend.destinations();
    EXPECT_TRUE(refNamed(sources, out));
    EXPECT_FALSE(refNamed(sources, in));
    EXPECT_TRUE(refNamed(destinations, in));
    for (const auto* list : {&sources, &destinations})
        for (const MidiEndpointInfo& e : *list)
            EXPECT_NE(e.name->rfind(name + ":", 0), 0u) << *e.name << " is our own";
    EXPECT_EQ(refNamed(backend.sources(), out), refNamed(sources, out)) << "a reference stays while its port lives";

    plugged.reset();
    ASSERT_TRUE(inbox.waitFor([&] { return inbox.count(MidiNotification::objectRemoved) > 0; }));
    EXPECT_FALSE(refNamed(backend.sources(), out));

    backend.dispose(client.ref);
    EXPECT_TRUE(observer.ports(JackTestClient::portsOf(name), true).empty());
    EXPECT_TRUE(observer.ports(JackTestClient::portsOf(name), false).empty());
    backend.dispose(client.ref);  // gone: nothing happens
}

// What a device plays reaches the input port's receiver as packet words, in
// order, the 300-byte SysEx whole; a virtual destination receives alike.
TEST(JackMidiBackendTest, ReceivesWhatConnectedSourcesPlay) {
    SKIP_WITHOUT_JACK_SERVER();
    Inbox input, virtualInput;
    JackMidiBackend backend;
    const auto client = backend.createClient("fz-jmb-receive", {});
    ASSERT_EQ(client.status, 0);
    const auto port = backend.createInputPort(client.ref, "BrellinIn", input.receiver());
    const auto destination = backend.createVirtualDestination(client.ref, "Fuzzmoor In", virtualInput.receiver());
    ASSERT_EQ(port.status, 0);
    ASSERT_EQ(destination.status, 0);

    JackTestClient plugged(JackTestClient::midiDevice("fz-jmb-source", 1, 0));
    const auto source = refNamed(backend.sources(), plugged.midiPlayerPort(0));
    ASSERT_TRUE(source);
    ASSERT_EQ(backend.connectSource(port.ref, *source), 0);
    EXPECT_EQ(backend.connectSource(port.ref, *source), 0) << "connecting twice is harmless";

    const std::vector<Bytes> played = {
        {0x90, 60, 100}, {0x90, 60, 0}, {0xB0, 7, 100}, {0xE0, 0, 0}, {0xE0, 0, 0x40}, {0xE0, 0x7F, 0x7F},
        {0xC0, 5},       {0xF8},        sysexOf(298),
    };
    std::vector<JackTestClient::MidiEvent> events;
    for (std::size_t i = 0; i < played.size(); ++i)
        events.push_back({i * 100, played[i]});
    plugged.playMidi(0, events);
    ASSERT_TRUE(input.waitFor([&] { return input.messages().size() >= played.size(); }));
    EXPECT_EQ(input.messages(), played);

    const std::string virtualName = backend.jackClientName(client.ref) + ":Fuzzmoor In";
    plugged.connect(plugged.midiPlayerPort(0), virtualName);
    plugged.playMidi(0, {{0, {0x91, 1, 2}}});
    ASSERT_TRUE(virtualInput.waitFor([&] { return !virtualInput.messages().empty(); }));
    EXPECT_EQ(virtualInput.messages(), (std::vector<Bytes>{{0x91, 1, 2}}));
    backend.dispose(client.ref);
}

// A send reaches its one destination through a port of its own and nothing
// else; a SysEx leaves as one event; the virtual source reaches whoever
// listens to it. Disposing the output port disconnects its destination ports.
TEST(JackMidiBackendTest, SendsToOneDestinationAndEmitsToListeners) {
    SKIP_WITHOUT_JACK_SERVER();
    JackMidiBackend backend;
    const auto client = backend.createClient("fz-jmb-send", {});
    ASSERT_EQ(client.status, 0);
    const std::string name = backend.jackClientName(client.ref);
    const auto out = backend.createOutputPort(client.ref, "BrellinOut");
    const auto virtualSource = backend.createVirtualSource(client.ref, "Fuzzmoor Out");
    ASSERT_EQ(out.status, 0);
    ASSERT_EQ(virtualSource.status, 0);

    JackTestClient first(JackTestClient::midiDevice("fz-jmb-first", 0, 1));
    JackTestClient second(JackTestClient::midiDevice("fz-jmb-second", 0, 1));
    const auto destinations = backend.destinations();
    const auto d = refNamed(destinations, first.midiRecorderPort(0));
    const auto other = refNamed(destinations, second.midiRecorderPort(0));
    ASSERT_TRUE(d && other);
    EXPECT_EQ(backend.send(out.ref, 0xFFFFFF, std::vector<std::uint32_t>{0x20B00764}), -ENOENT);

    ASSERT_EQ(backend.send(out.ref, *d, std::vector<std::uint32_t>{0x20B00764}), 0);
    const Bytes sysex = sysexOf(20);
    std::vector<std::uint32_t> sysexWords(8);
    platform::midi::writeSysExWords(std::span(sysex).subspan(1, 20), sysexWords);
    ASSERT_EQ(backend.send(out.ref, *d, sysexWords), 0);
    ASSERT_TRUE(first.waitForMidiEvents(0, 2, hang));
    EXPECT_EQ(bytesOf(first.midiRecording(0)), (std::vector<Bytes>{{0xB0, 0x07, 0x64}, sysex}));
    // Anything sent to the second would have arrived with the first, or a
    // cycle or two after it.
    ASSERT_TRUE(second.waitForCycles(3, hang));
    EXPECT_EQ(second.midiRecordedCount(0), 0u);
    EXPECT_EQ(sorted(first.ports(JackTestClient::portsOf(name), true)),
              sorted({name + ":BrellinOut", name + ":BrellinOut.1", name + ":Fuzzmoor Out"}));
    EXPECT_EQ(first.connections(name + ":BrellinOut.1"), std::vector<std::string>{first.midiRecorderPort(0)});
    EXPECT_TRUE(first.connections(name + ":BrellinOut").empty());

    JackTestClient listener(JackTestClient::midiDevice("fz-jmb-listener", 0, 1));
    listener.connect(name + ":Fuzzmoor Out", listener.midiRecorderPort(0));
    ASSERT_EQ(backend.emit(virtualSource.ref, std::vector<std::uint32_t>{0x20903C64}), 0);
    ASSERT_TRUE(listener.waitForMidiEvents(0, 1, hang));
    EXPECT_EQ(bytesOf(listener.midiRecording(0)), (std::vector<Bytes>{{0x90, 0x3C, 0x64}}));
    EXPECT_EQ(first.midiRecordedCount(0), 2u);

    backend.dispose(out.ref);
    EXPECT_TRUE(first.connections(name + ":BrellinOut.1").empty());
    EXPECT_EQ(backend.send(out.ref, *d, std::vector<std::uint32_t>{0x20B00764}), -ENOENT);
    backend.dispose(client.ref);
}

// libjack cannot take a port off an active client safely: its notification
// thread walks the client's own list of ports without a lock at every latency
// update, which follows every connection change on the server. A port
// disposed while its client lives is disconnected and hears and sends
// nothing more, but stays until the client closes; a port made again under
// its name and direction takes it over, and one of the other direction moves
// it aside.
TEST(JackMidiBackendTest, ADisposedPortIsDisconnectedAndKeptUntilTheClientCloses) {
    SKIP_WITHOUT_JACK_SERVER();
    JackMidiBackend backend;
    Inbox first, second;
    const auto client = backend.createClient("fz-jmb-retire", {});
    ASSERT_EQ(client.status, 0);
    const std::string name = backend.jackClientName(client.ref);
    JackTestClient device(JackTestClient::midiDevice("fz-jmb-retire-device", 1, 1));
    const auto source = refNamed(backend.sources(), device.midiPlayerPort(0));
    const auto destination = refNamed(backend.destinations(), device.midiRecorderPort(0));
    ASSERT_TRUE(source && destination);
    const auto in = backend.createInputPort(client.ref, "BrellinIn", first.receiver());
    const auto out = backend.createOutputPort(client.ref, "BrellinOut");
    ASSERT_EQ(backend.connectSource(in.ref, *source), 0);
    ASSERT_EQ(backend.send(out.ref, *destination, std::vector<std::uint32_t>{0x20B00764}), 0);
    ASSERT_TRUE(device.waitForMidiEvents(0, 1, hang));

    backend.dispose(in.ref);
    backend.dispose(out.ref);
    EXPECT_TRUE(device.connections(device.midiPlayerPort(0)).empty());
    EXPECT_TRUE(device.connections(device.midiRecorderPort(0)).empty());
    EXPECT_EQ(device.ports(JackTestClient::portsOf(name), false), std::vector<std::string>{name + ":BrellinIn"});
    EXPECT_EQ(sorted(device.ports(JackTestClient::portsOf(name), true)),
              sorted({name + ":BrellinOut", name + ":BrellinOut.1"}));
    EXPECT_EQ(backend.send(out.ref, *destination, std::vector<std::uint32_t>{0x20B00764}), -ENOENT);

    const auto again = backend.createInputPort(client.ref, "BrellinIn", second.receiver());
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(device.ports(JackTestClient::portsOf(name), false), std::vector<std::string>{name + ":BrellinIn"});
    ASSERT_EQ(backend.connectSource(again.ref, *source), 0);
    device.playMidi(0, {{0, {0x90, 60, 100}}});
    ASSERT_TRUE(second.waitFor([&] { return !second.messages().empty(); }));
    EXPECT_EQ(second.messages(), (std::vector<Bytes>{{0x90, 60, 100}}));
    EXPECT_TRUE(first.messages().empty()) << "a disposed port's receiver still hears";

    backend.dispose(again.ref);
    const auto turned = backend.createOutputPort(client.ref, "BrellinIn");
    ASSERT_EQ(turned.status, 0);
    EXPECT_EQ(device.ports(JackTestClient::portsOf(name), false), std::vector<std::string>{name + ":BrellinIn~1"});
    EXPECT_EQ(sorted(device.ports(JackTestClient::portsOf(name), true)),
              sorted({name + ":BrellinIn", name + ":BrellinOut", name + ":BrellinOut.1"}));

    backend.dispose(client.ref);
    EXPECT_TRUE(device.ports(JackTestClient::portsOf(name), true).empty());
    EXPECT_TRUE(device.ports(JackTestClient::portsOf(name), false).empty());
}

// The process routine neither allocates, locks nor waits while a thousand
// events come in and a hundred go out.
TEST(JackMidiBackendTest, ProcessRoutineStaysOffTheAllocator) {
    SKIP_WITHOUT_JACK_SERVER();
    GuardedMidiProcess seam;
    JackMidiBackend::Options options;
    options.processSeam = &seam;
    JackMidiBackend backend(options);
    Inbox inbox;
    const auto client = backend.createClient("fz-jmb-guard", {});
    ASSERT_EQ(client.status, 0);
    const auto in = backend.createInputPort(client.ref, "BrellinIn", inbox.receiver());
    const auto out = backend.createOutputPort(client.ref, "BrellinOut");
    JackTestClient plugged(JackTestClient::midiDevice("fz-jmb-guarded", 1, 1));
    const auto source = refNamed(backend.sources(), plugged.midiPlayerPort(0));
    const auto destination = refNamed(backend.destinations(), plugged.midiRecorderPort(0));
    ASSERT_TRUE(source && destination);
    ASSERT_EQ(backend.connectSource(in.ref, *source), 0);
    // The destination's own port is made by the first send, before the guard.
    ASSERT_EQ(backend.send(out.ref, *destination, std::vector<std::uint32_t>{0x20B00000}), 0);
    ASSERT_TRUE(plugged.waitForMidiEvents(0, 1, hang));

    std::vector<JackTestClient::MidiEvent> events;
    for (std::uint64_t i = 0; i < 1000; ++i)
        events.push_back({i * 5, {0x90, static_cast<std::uint8_t>(i & 0x7F), 100}});
    {
        AllocationGuard guard;
        const AllocationGuard::Pause testThread;
        const std::uint64_t runsBefore = seam.runs();
        plugged.playMidi(0, events);
        for (std::uint32_t i = 0; i < 100; ++i)
            ASSERT_EQ(backend.send(out.ref, *destination, std::vector<std::uint32_t>{0x20B00100 | (i & 0x7F)}), 0);
        ASSERT_TRUE(inbox.waitFor([&] { return inbox.messages().size() >= 1000; }));
        ASSERT_TRUE(plugged.waitForMidiEvents(0, 101, hang));
        EXPECT_GT(seam.runs(), runsBefore);
    }
    EXPECT_EQ(inbox.messages().size(), 1000u);
    EXPECT_EQ(backend.droppedEvents(), 0u);
    backend.dispose(client.ref);
}

}  // namespace
}  // namespace fuzzmoor::test
