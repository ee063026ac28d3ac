#include "tests/support/JackTestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

// Sample k of the signal is k + 1: exact in float far beyond these lengths,
// and never mistaken for silence, so every recorded frame tells which played
// frame it was.
std::vector<float> countingSignal(std::size_t length) {
    std::vector<float> signal(length);
    for (std::size_t k = 0; k < length; ++k)
        signal[k] = static_cast<float>(k + 1);
    return signal;
}

struct Alignment {
    std::optional<std::int64_t> latency;  // server frames from playing a frame to recording it
    std::size_t leadingSilence = 0;
    std::size_t faults = 0;  // frames off the one latency, or silent after the signal arrived
};

// Checks a recording of a counting signal against the server's frame times.
Alignment align(const std::vector<float>& recorded, std::uint64_t recordStart, std::uint64_t playStart) {
    Alignment result;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        if (recorded[i] == 0.0f && !result.latency) {
            ++result.leadingSilence;
            continue;
        }
        const auto played = static_cast<std::int64_t>(recorded[i]) - 1;
        const std::int64_t latency = static_cast<std::int64_t>(recordStart + i) -
                                     static_cast<std::int64_t>(playStart) - played;
        if (!result.latency)
            result.latency = latency;
        else if (latency != *result.latency)
            ++result.faults;
    }
    return result;
}

JackTestClient::Options options(std::string name, unsigned recorders, unsigned players) {
    JackTestClient::Options o;
    o.clientName = std::move(name);
    o.recorders = recorders;
    o.players = players;
    return o;
}

// Every port of one client. (Built with append: "^" + name trips a false
// -Wrestrict in this compiler's string concatenation.)
std::string portsOf(const std::string& client) {
    std::string pattern("^");
    pattern.append(client).append(":");
    return pattern;
}

#define SKIP_WITHOUT_JACK_SERVER()                        \
    if (!JackTestClient::serverFromEnvironment())         \
    GTEST_SKIP() << JackTestClient::skipReason

}  // namespace

// The client's own output looped to its own input: two seconds of a counting
// signal come back whole, in order, at one latency of at most two periods.
TEST(JackTestClientTest, OwnOutputLoopedToOwnInputComesBackWhole) {
    SKIP_WITHOUT_JACK_SERVER();
    JackTestClient client(options("fz-loop", 1, 1));
    EXPECT_EQ(client.sampleRate(), 48000u);
    EXPECT_EQ(client.periodFrames(), 512u);
    client.connect(client.playerPort(0), client.recorderPort(0));

    client.retryOnXrun([&] {
        client.play({countingSignal(4 * 48000)}, false);
        client.startRecording(2 * 48000);
        ASSERT_TRUE(client.waitForRecording(30s)) << "recorded " << client.recordedFrames() << " frames";
    });
    ASSERT_TRUE(client.playbackStartFrame().has_value());
    ASSERT_TRUE(client.recordingStartFrame().has_value());

    const Alignment a = align(client.recording(0), *client.recordingStartFrame(), *client.playbackStartFrame());
    ASSERT_TRUE(a.latency.has_value()) << "nothing came back";
    EXPECT_EQ(a.faults, 0u);
    EXPECT_GE(*a.latency, 0);
    EXPECT_LE(*a.latency, 2 * 512);
    EXPECT_LT(a.leadingSilence, 3u * 512u);
    EXPECT_GT(client.cycles(), 0u);
    EXPECT_FALSE(client.wasShutDown());
}

// Two clients as the device tests use them: one finds the other's ports by a
// name pattern, plays a short signal once into it, and the rest is silence;
// closing removes the ports.
TEST(JackTestClientTest, PlaysOnceIntoAnotherClientFoundByPattern) {
    SKIP_WITHOUT_JACK_SERVER();
    JackTestClient player(options("fz-player", 0, 2));
    std::optional<JackTestClient> recorder;
    recorder.emplace(options("fz-recorder", 2, 0));

    const std::string recorderName = recorder->name();
    const std::vector<std::string> inputs = player.ports(portsOf(recorderName), false);
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_TRUE(player.ports(portsOf(recorderName), true).empty());
    ASSERT_EQ(player.ports(portsOf(player.name()), true).size(), 2u);
    player.connect(player.playerPort(0), inputs[0]);
    player.connect(player.playerPort(1), inputs[1]);
    player.connect(player.playerPort(1), inputs[1]);  // already connected: no error

    const std::size_t length = 3000;
    std::vector<float> second(length, -0.5f);
    recorder->retryOnXrun([&] {
        recorder->startRecording(48000);
        player.play({countingSignal(length), second}, false);
        ASSERT_TRUE(recorder->waitForRecording(30s));
    });
    EXPECT_EQ(player.playedFrames(), length);

    const std::vector<float>& first = recorder->recording(0);
    const std::vector<float>& other = recorder->recording(1);
    const Alignment a = align(first, *recorder->recordingStartFrame(), *player.playbackStartFrame());
    ASSERT_TRUE(a.latency.has_value());
    // After the signal: silence, counted as off-latency frames by the check.
    EXPECT_EQ(a.faults, first.size() - a.leadingSilence - length);
    std::size_t secondFrames = 0;
    for (float v : other)
        if (v == -0.5f)
            ++secondFrames;
    EXPECT_EQ(secondFrames, length);

    recorder.reset();
    EXPECT_TRUE(player.ports(portsOf(recorderName), false).empty());
}

// One client's MIDI player reaches another's recorder: every event arrives
// whole and in order (equal frames included, a 300-byte System Exclusive
// event among them), each at its frame offset plus one latency.
TEST(JackTestClientTest, MidiPlayerReachesAnotherClientsRecorderAtOneLatency) {
    SKIP_WITHOUT_JACK_SERVER();
    JackTestClient::Options playerOptions;
    playerOptions.clientName = "fz-midi-player";
    playerOptions.midiPlayers = 1;
    JackTestClient player(playerOptions);
    JackTestClient::Options recorderOptions;
    recorderOptions.clientName = "fz-midi-recorder";
    recorderOptions.midiRecorders = 1;
    recorderOptions.recorders = 1;
    JackTestClient recorder(recorderOptions);

    const std::vector<std::string> inputs = player.ports(portsOf(recorder.name()), false);
    ASSERT_EQ(inputs.size(), 2u) << "the audio and the MIDI input";
    EXPECT_NE(std::find(inputs.begin(), inputs.end(), recorder.midiRecorderPort(0)), inputs.end());
    EXPECT_EQ(player.ports(portsOf(player.name()), true), std::vector<std::string>{player.midiPlayerPort(0)});
    player.connect(player.midiPlayerPort(0), recorder.midiRecorderPort(0));

    std::vector<std::uint8_t> sysex(300, 0x11);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    for (std::size_t i = 1; i + 1 < sysex.size(); ++i)
        sysex[i] = static_cast<std::uint8_t>(i & 0x7F);
    const std::vector<JackTestClient::MidiEvent> events = {
        {1500, sysex},         {0, {0x90, 60, 100}}, {0, {0xF8}},      {100, {0xB0, 7, 100}},
        {511, {0xE0, 0, 64}}, {512, {0xC3, 5}},     {3000, {0xFE}},
    };
    std::vector<JackTestClient::MidiEvent> inOrder = events;
    std::stable_sort(inOrder.begin(), inOrder.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });

    player.playMidi(0, events);
    ASSERT_TRUE(player.waitForMidiPlayed(0, 30s));
    EXPECT_EQ(player.midiEventsPlayed(0), events.size());
    ASSERT_TRUE(recorder.waitForMidiEvents(0, events.size(), 30s)) << "kept " << recorder.midiRecordedCount(0);
    // (Checked once events went through: the server shows a connection from
    // the cycle after it was made.)
    EXPECT_EQ(player.connections(player.midiPlayerPort(0)), std::vector<std::string>{recorder.midiRecorderPort(0)});
    EXPECT_TRUE(player.connections("fz-no-such-client:out").empty());
    ASSERT_TRUE(player.midiPlaybackStartFrame(0).has_value());
    const std::uint64_t start = *player.midiPlaybackStartFrame(0);

    const std::vector<JackTestClient::RecordedMidiEvent> heard = recorder.midiRecording(0);
    ASSERT_EQ(heard.size(), inOrder.size());
    const auto latency = static_cast<std::int64_t>(heard[0].frame - start);
    EXPECT_GE(latency, 0);
    EXPECT_LE(latency, 2 * 512);
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].bytes, inOrder[i].bytes) << "event " << i;
        EXPECT_EQ(static_cast<std::int64_t>(heard[i].frame - start - inOrder[i].frame), latency) << "event " << i;
    }
    EXPECT_EQ(recorder.midiDropped(), 0u);

    recorder.clearMidiRecording(0);
    EXPECT_TRUE(recorder.midiRecording(0).empty());
    player.playMidi(0, {{0, {0x80, 60, 0}}});
    ASSERT_TRUE(recorder.waitForMidiEvents(0, 1, 30s));
    EXPECT_EQ(recorder.midiRecording(0).front().bytes, (std::vector<std::uint8_t>{0x80, 60, 0}));
}

// A recorder keeps what fits its room, by events or by bytes, and counts the
// rest as dropped instead of growing on the JACK thread.
TEST(JackTestClientTest, MidiRecorderKeepsWhatFitsItsRoomAndCountsTheRest) {
    SKIP_WITHOUT_JACK_SERVER();
    struct Room {
        std::size_t events;
        std::size_t bytes;
    };
    for (const Room room : {Room{2, 1024}, Room{100, 7}}) {
        SCOPED_TRACE(testing::Message() << room.events << " events, " << room.bytes << " bytes");
        JackTestClient::Options o;
        o.clientName = "fz-midi-room";
        o.midiPlayers = 1;
        o.midiRecorders = 1;
        o.midiRecorderEvents = room.events;
        o.midiRecorderBytes = room.bytes;
        JackTestClient client(o);
        client.connect(client.midiPlayerPort(0), client.midiRecorderPort(0));
        client.playMidi(0, {{0, {0x90, 1, 1}}, {1, {0x90, 2, 2}}, {2, {0x90, 3, 3}}, {3, {0x90, 4, 4}}});
        ASSERT_TRUE(client.waitForMidiPlayed(0, 30s));
        ASSERT_TRUE(client.waitForMidi(30s, [&] { return client.midiDropped() >= 2u; }));
        EXPECT_EQ(client.midiDropped(), 2u);
        const auto kept = client.midiRecording(0);
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(kept[1].bytes, (std::vector<std::uint8_t>{0x90, 2, 2}));
    }
}

TEST(JackTestClientTest, RefusesToConnectPortsThatDoNotExist) {
    SKIP_WITHOUT_JACK_SERVER();
    JackTestClient client(options("fz-refuse", 0, 1));
    EXPECT_THROW(client.connect(client.playerPort(0), "no-such-client:in_1"), std::runtime_error);
}

// A named server that does not answer is an error, never a started server.
TEST(JackTestClientTest, NoAnsweringServerThrows) {
    // Sets a variable for this test only: other tests in the same process
    // still find the real server.
    struct Variable {
        Variable(const char* name, const char* value) : name(name) {
            if (const char* old = std::getenv(name))
                previous = old;
            ::setenv(name, value, 1);
        }
        ~Variable() {
            if (previous)
                ::setenv(name, previous->c_str(), 1);
            else
                ::unsetenv(name);
        }
        const char* name;
        std::optional<std::string> previous;
    };
    Variable server("JACK_DEFAULT_SERVER", "fuzzmoor-no-such-server");
    Variable noStart("JACK_NO_START_SERVER", "1");
    EXPECT_THROW(JackTestClient(options("fz-none", 0, 1)), std::runtime_error);
}

}  // namespace fuzzmoor::test
