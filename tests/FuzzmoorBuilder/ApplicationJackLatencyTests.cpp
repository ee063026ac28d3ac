// The application's delegate in process on a JACK server, at the periods a
// guitarist runs JACK at: a click played into "Fuzzmoor:in_1" comes out of
// "out_1" and "out_2" exactly the frames the adapter must add (none at the
// engine's block of 512, 512 - P at a period P that divides it), plus a
// pedal's own latency through the seed Overdrive; the ports declare what is
// measured; a buffer-size change is met before its first cycle; and the one
// process cycle, audio and MIDI together, neither allocates, locks nor waits
// while 1000 MIDI events come in.
//
// A player and a recorder of the test's own sit on either side of the
// application: apart, so the graph runs them in one chain within a cycle (one
// client feeding and hearing it would make a loop, which JACK breaks with a
// period's delay). Servers at other periods than the test command's 512 are
// the test's own.
#include "tests/FuzzmoorBuilder/AppRig.h"
#include "tests/FuzzmoorBuilder/JackServerEnvironment.h"
#include "tests/FuzzmoorBuilder/JackTestServer.h"
#include "tests/FuzzmoorBuilder/SavedRigs.h"
#include "tests/FuzzmoorBuilder/ToneChecks.h"

#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Pedals/PedalLane.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/BoardState.h"
#include "BrellinFuzzmoor/State/FormatVersion.h"
#include "Platform/Audio/JackAudioBackend.h"
#include "Platform/Jack/JackClientHost.h"
#include "Platform/Midi/JackMidiBackend.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GuardedMidiProcess.h"
#include "tests/support/JackTestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t block = 512;
constexpr std::size_t clickAt = 1000;  // frames into the played signal
constexpr float clickLevel = 0.5f;

/// The rig the application starts from: one board, empty or with the seed
/// Overdrive, on live input channel 0.
FuzzmoorState boardRig(bool overdrive) {
    FuzzmoorState rig;
    rig.version = presetFormatVersion;
    rig.inputSource = InputSource::liveInput(0);
    rig.numInputChannels = 1;
    rig.numOutputChannels = 2;
    BoardState board{platform::Uuid::random(), "Board 1", {}};
    if (overdrive) board.segments.push_back(captureState(*PedalRegistry::makePedal("Overdrive")));
    rig.boards = {board};
    return rig;
}

void placeAutosave(const AutosaveDataFolder& data, const FuzzmoorState& rig) {
    std::filesystem::create_directories(data.autosave().parent_path());
    std::ofstream(data.autosave(), std::ios::binary) << autosaveText(std::nullopt, rig);
}

/// Where a response to a click starts: the first frame above 1% of its peak.
std::optional<std::size_t> onset(std::span<const float> signal) {
    float peak = 0.0f;
    for (const float v : signal) peak = std::max(peak, std::fabs(v));
    if (peak == 0.0f) return std::nullopt;
    for (std::size_t n = 0; n < signal.size(); ++n)
        if (std::fabs(signal[n]) > 0.01f * peak) return n;
    return std::nullopt;
}

/// The frames a rig takes from its input to its output at the stepping
/// device, whose period is the block: the rig's own latency.
std::size_t steppedLatency(bool overdrive) {
    AppRig rig;
    placeAutosave(rig.autosave, boardRig(overdrive));
    AppDelegate& delegate = rig.makeDelegate();
    EXPECT_TRUE(delegate.start());
    std::vector<float> heard;
    for (std::size_t b = 0; b < 16; ++b) {
        std::vector<float> in(block, 0.0f);
        if (b == 8) in[clickAt % block] = clickLevel;  // past the board's start
        const auto out = rig.step(block, in);
        heard.insert(heard.end(), out[0].begin(), out[0].end());
    }
    delegate.terminate();
    const auto start = onset(std::span<const float>(heard).subspan(8 * block));
    EXPECT_TRUE(start.has_value());
    return start.value_or(0) - clickAt % block;
}

/// The level at which the stepping device hears the rig play the guitar tone.
double steppedToneLevel(bool overdrive) {
    AppRig rig;
    placeAutosave(rig.autosave, boardRig(overdrive));
    AppDelegate& delegate = rig.makeDelegate();
    EXPECT_TRUE(delegate.start());
    const std::vector<float> tone = guitarTone(100 * block);
    std::vector<float> heard;
    for (std::size_t b = 0; b < 100; ++b) {
        const auto out = rig.step(block, std::span<const float>(tone).subspan(b * block, block));
        heard.insert(heard.end(), out[0].begin(), out[0].end());
    }
    delegate.terminate();
    return rms(std::span<const float>(heard).subspan(heard.size() - 43200));
}

/// The application on a JACK server with its MIDI on the same client, whose
/// every cycle is marked for the allocation guard.
struct JackApp {
    explicit JackApp(const std::string& server)
        : host(std::make_shared<platform::JackClientHost>(platform::JackClientHost::Options{
              .clientName = "Fuzzmoor", .serverName = server, .processSeam = &seam})) {}

    AppDelegate& start(const FuzzmoorState& rig) {
        placeAutosave(autosave, rig);
        AppDelegate::Options options;
        options.midiBackend =
            std::make_shared<platform::JackMidiBackend>(platform::JackMidiBackend::Options{.host = host});
        delegate = std::make_unique<AppDelegate>(
            std::make_unique<brellin::CoreAudioDriver>(std::make_shared<GuardedAudioBackend>(
                std::make_shared<platform::JackAudioBackend>(platform::JackAudioBackend::Options{.host = host}))),
            std::move(options));
        delegate->finishLaunching();
        EXPECT_TRUE(delegate->start());
        return *delegate;
    }

    ~JackApp() {
        if (delegate) delegate->terminate();
        delegate.reset();
        main.drain();
    }

    DrainedMainExecutor main;
    LogCapture log;
    AutosaveDataFolder autosave;
    GuardedMidiProcess seam;
    std::shared_ptr<platform::JackClientHost> host;
    std::unique_ptr<AppDelegate> delegate;
};

/// A click through the application: the frames between the one it went in
/// and the onset of what came out of both outputs (they must agree).
std::optional<long> clickLatency(JackTestClient& player, JackTestClient& ears) {
    std::vector<float> click(clickAt + 8 * block, 0.0f);
    click[clickAt] = clickLevel;
    std::optional<long> latency;
    ears.retryOnXrun([&] {
        ears.startRecording(click.size() + 2 * block);
        player.play({click}, false);
        ASSERT_TRUE(ears.waitForRecording(30s));
        ASSERT_TRUE(player.playbackStartFrame() && ears.recordingStartFrame());
        const long clickFrame = static_cast<long>(*player.playbackStartFrame() + clickAt);
        std::optional<long> heard[2];
        for (unsigned output = 0; output < 2; ++output)
            if (const auto at = onset(ears.recording(output)))
                heard[output] = static_cast<long>(*ears.recordingStartFrame() + *at) - clickFrame;
        EXPECT_EQ(heard[0], heard[1]) << "the outputs disagree";
        latency = heard[0];
    });
    return latency;
}

/// What the ports declare: the input's playback latency beyond the output's,
/// and the output's capture latency beyond the input's (at both ends of the
/// ranges, which must agree: the outputs go to the server and the recorder,
/// whose latencies differ).
std::pair<long, long> declaredLatency(JackTestClient& observer) {
    const auto inPlayback = observer.latencyRange("Fuzzmoor:in_1", true);
    const auto outPlayback = observer.latencyRange("Fuzzmoor:out_1", true);
    const auto inCapture = observer.latencyRange("Fuzzmoor:in_1", false);
    const auto outCapture = observer.latencyRange("Fuzzmoor:out_1", false);
    EXPECT_TRUE(inPlayback && outPlayback && inCapture && outCapture);
    if (!(inPlayback && outPlayback && inCapture && outCapture)) return {-1, -1};
    const auto beyond = [](const auto& later, const auto& earlier) {
        const long least = static_cast<long>(later->first) - static_cast<long>(earlier->first);
        const long most = static_cast<long>(later->second) - static_cast<long>(earlier->second);
        EXPECT_EQ(least, most);
        return most;
    };
    return {beyond(inPlayback, outPlayback), beyond(outCapture, inCapture)};
}

struct PeriodCase {
    std::uint32_t period;
    /// A buffer size the server is switched to afterwards; none: no switch.
    std::optional<std::uint32_t> switchTo;
};

class ApplicationJackPeriods : public testing::TestWithParam<PeriodCase> {};

TEST_P(ApplicationJackPeriods, AClickComesOutTheFramesTheBlockNeedsAndThePortsSaySo) {
    const auto testServer = JackTestClient::serverFromEnvironment();
    if (!testServer) GTEST_SKIP() << JackTestClient::skipReason;
    const PeriodCase& c = GetParam();
    std::optional<JackTestServer> own;
    if (c.period != block) {
        own.emplace(c.period);
        ASSERT_TRUE(own->isReady()) << "the test's JACK server at period " << c.period << " did not answer";
    }
    const std::string server = own ? own->name() : *testServer;
    const JackServerEnvironment onServer(server);
    JackTestClient player({.players = 1, .midiPlayers = 1, .clientName = "fz-click-player"});
    JackTestClient ears({.recorders = 2, .clientName = "fz-click-ears"});
    ASSERT_EQ(ears.periodFrames(), c.period);
    const std::size_t overdriveLatency = steppedLatency(true);
    ASSERT_EQ(steppedLatency(false), 0u) << "an empty board adds nothing of its own";

    JackApp app(server);
    AppDelegate& delegate = app.start(boardRig(false));
    EXPECT_EQ(delegate.coreDriver().streamClientName(), "Fuzzmoor");
    player.connect(player.playerPort(0), "Fuzzmoor:in_1");
    player.connect(player.midiPlayerPort(0), "Fuzzmoor:BrellinIn");
    ears.connect("Fuzzmoor:out_1", ears.recorderPort(0));
    ears.connect("Fuzzmoor:out_2", ears.recorderPort(1));

    const long added = c.period == block ? 0 : static_cast<long>(block - c.period);
    {
        // The whole cycle, the render and 1000 MIDI events included, on JACK's thread.
        AllocationGuard guard;
        const AllocationGuard::Pause testThread;
        std::vector<JackTestClient::MidiEvent> events;
        for (std::uint64_t i = 0; i < 1000; ++i)
            events.push_back({i * 8, {0xBF, 3, static_cast<std::uint8_t>(i % 128)}});
        player.playMidi(0, events);
        EXPECT_EQ(clickLatency(player, ears), added) << "through the empty board";
        EXPECT_TRUE(player.waitForMidiPlayed(0, 30s));
    }
    EXPECT_GT(app.seam.runs(), 0u);
    EXPECT_EQ(declaredLatency(ears), std::pair(added, added));

    // Through the seed Overdrive: its own latency more, no other frame.
    const auto board = delegate.fuzzmoor()->boards.get().at(0);
    delegate.fuzzmoor()->appendPedal(PedalType::overdrive, board, PedalLane::main());
    ASSERT_TRUE(ears.waitForCycles(16, 30s));
    EXPECT_EQ(clickLatency(player, ears), added + static_cast<long>(overdriveLatency)) << "through the Overdrive";

    if (c.period == block) {
        // The tone at the level the stepping device hears it at.
        player.play({guitarTone(43200)}, true);
        double level = 0.0;
        ears.retryOnXrun([&] {
            ears.startRecording(48000);
            ASSERT_TRUE(ears.waitForRecording(30s));
            level = rms(std::span<const float>(ears.recording(0)).subspan(4800));
        });
        player.stopPlaying();
        EXPECT_NEAR(20.0 * std::log10(level / steppedToneLevel(true)), 0.0, 0.1);
    }

    if (c.switchTo) {
        // The server's new period meets an adapter made for it before its
        // first cycle: the latency is the new period's, not the old one's
        // nor the 511 frames a period change seen only in the cycle gives.
        ASSERT_TRUE(ears.setBufferSize(*c.switchTo));
        ASSERT_TRUE(ears.waitForCycles(8, 30s));
        ASSERT_EQ(ears.periodFrames(), *c.switchTo);
        const long now = static_cast<long>(block - *c.switchTo);
        EXPECT_EQ(clickLatency(player, ears), now + static_cast<long>(overdriveLatency));
        EXPECT_EQ(declaredLatency(ears), std::pair(now, now));
    }
}

INSTANTIATE_TEST_SUITE_P(Periods, ApplicationJackPeriods,
                         testing::Values(PeriodCase{512, std::nullopt}, PeriodCase{256, 128u},
                                         PeriodCase{128, std::nullopt}, PeriodCase{64, std::nullopt}),
                         [](const auto& info) { return std::to_string(info.param.period); });

}  // namespace
}  // namespace fuzzmoor::test
