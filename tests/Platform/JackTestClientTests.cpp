#include "tests/support/JackTestClient.h"

#include <gtest/gtest.h>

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
