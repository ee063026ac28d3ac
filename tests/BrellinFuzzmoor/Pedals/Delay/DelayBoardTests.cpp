// The delay pedals on whole boards as the rig plays them: the plucked string
// through every kind of echo offline, the echoes on the tempo grid through
// the session coordinator's tap tempo, and a board of them under the
// audio-thread guard while every control, the model and the sync move.
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "tests/BrellinFuzzmoor/Pedals/Delay/DelayPlay.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;

// ---- Plucks through every delay ---------------------------------------------------

std::vector<std::shared_ptr<Pedal>> everyDelay() {
    std::vector<std::shared_ptr<Pedal>> pedals;
    for (const char* type : {"Delay", "DL4", "Reverse Delay", "Ping-Pong"}) {
        std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(type);
        EXPECT_NE(pedal, nullptr) << type;
        if (!pedal) continue;
        if (std::string(type) == "DL4") setControl(*pedal, "Model", 1.0);  // Tape
        pedals.push_back(pedal);
    }
    return pedals;
}

void addAll(PedalBoard& board, const std::vector<std::shared_ptr<Pedal>>& pedals) {
    for (const auto& pedal : pedals) board.add(pedal);
}

TEST(DelayBoardTest, DelayTapeReverseAndPingPongRenderThePluckedStringOffline) {
    TempFolder folder;
    constexpr std::int64_t frames = 144'000;
    const std::filesystem::path plucks = renderPluckedString(folder, {.frames = frames, .chain = {}});
    const std::filesystem::path rendered = folder / "delays.wav";
    renderBoardOffline({.input = plucks,
                        .output = rendered,
                        .build = [](PedalBoard& board) { addAll(board, everyDelay()); },
                        .frames = frames});
    std::vector<float> samples;
    ASSERT_NO_FATAL_FAILURE(readRenderedFloatFile(rendered, frames, samples));
    expectPlucksEachThird(samples, 2, {.heardChannels = {0, 1}, .peak = 1.0f});
}

// ---- Echoes on the tempo grid --------------------------------------------------------

/// A session on the live input with one board of `type`, mix 1, its "time"
/// syncs as given, tempo sync on.
struct TempoSession {
    explicit TempoSession(const std::string& type, const std::map<std::string, TempoSync>& syncs) {
        Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
        auto board = fuzzmoor.addBoard();
        pedal = PedalRegistry::makePedal(type);
        pedal->setMix(1.0);
        pedal->setTempoSync(syncs);
        board->add(pedal);
        fuzzmoor.finalizeBoard(board);
        fuzzmoor.setTempoEnabled(true);
        rig.start();
    }

    /// Four taps `apart` each, from a tap far after the last one.
    void tapFour(std::chrono::milliseconds apart) {
        rig.tapClock->advance(10s);
        for (int tap = 0; tap < 4; ++tap) {
            if (tap > 0) rig.tapClock->advance(apart);
            rig.fuzzmoor->tapTempo();
        }
    }

    /// `seconds` of the pedal's output after a click at its first frame.
    std::vector<double> echoesOfAClick(double seconds) {
        rig.setInput([](std::int64_t n) { return n == 0 ? 1.0 : 0.0; });
        const int blocks = static_cast<int>(std::ceil(seconds * delayRate / SessionRig::blockSize));
        const auto heard = rig.renderGuarded(blocks, {pedal->outputBus()});
        return std::vector<double>(heard[0].begin(), heard[0].end());
    }

    SessionRig rig{{}, InputSource::liveInput(0)};
    std::shared_ptr<Pedal> pedal;
};

/// The frames from 1 on where `out` stands above `floor`.
std::vector<std::size_t> loudFrames(const std::vector<double>& out, double floor = 1e-3) {
    std::vector<std::size_t> frames;
    for (std::size_t n = 1; n < out.size(); ++n)
        if (std::abs(out[n]) > floor) frames.push_back(n);
    return frames;
}

TEST(DelayBoardTest, TappedTempoPutsTheEchoesOnTheDottedEighthGridAndMovesThemLive) {
    TempoSession session("Delay", {{"time", TempoSync::division(NoteDivision::dottedEighth)}});
    session.rig.fuzzmoor->setBpm(100.0);
    session.tapFour(500ms);
    ASSERT_DOUBLE_EQ(session.rig.fuzzmoor->clock()->bpm(), 120.0);
    EXPECT_DOUBLE_EQ(session.pedal->knobs()[0].node->value(), 0.375);
    // Echoes 0.001^(0.375 / 1) apart, on every 18 000th frame and nowhere else.
    std::vector<double> out = session.echoesOfAClick(1.2);
    for (std::size_t n = 1; n < out.size(); ++n)
        ASSERT_EQ(out[n] != 0.0, n % 18'000 == 0) << "frame " << n << " at 120 bpm";

    const Pedal* pedalBefore = session.pedal.get();
    const int nodes = session.rig.engine().synthesizerCount();
    session.tapFour(400ms);
    ASSERT_DOUBLE_EQ(session.rig.fuzzmoor->clock()->bpm(), 150.0);
    EXPECT_DOUBLE_EQ(session.pedal->knobs()[0].node->value(), 0.3);
    // No rebuild: the same pedal on the same board, and the line keeps the
    // first click's echoes, which go on 14 400 frames apart. Two seconds on,
    // a new click's echoes stand out alone.
    session.rig.setInput([](std::int64_t) { return 0.0; });
    const auto trail = session.rig.renderGuarded(static_cast<int>(2.0 * delayRate / SessionRig::blockSize),
                                                 {session.pedal->outputBus()})[0];
    EXPECT_GT(*std::max_element(trail.begin(), trail.end()), 1e-4f);
    out = session.echoesOfAClick(0.9);
    EXPECT_EQ(loudFrames(out), (std::vector<std::size_t>{14'400, 28'800, 43'200}));
    EXPECT_EQ(session.rig.fuzzmoor->boards.get()[0]->pedals()[0].get(), pedalBefore);
    EXPECT_EQ(session.rig.engine().synthesizerCount(), nodes);
}

// The toolbar's tempo strip reaches the pedals only through the coordinator:
// its switch calls setTempoEnabled, its field, stepper and TAP setBpm and
// tapTempo. A tempo typed there must put a quarter-note Delay's echoes a
// beat apart on the board's output, give or take the block in which the new
// time is read.
TEST(DelayBoardTest, AQuarterNoteAt120BpmSetFromTheTempoStripSpacesTheEchoesOneBeatApart) {
    TempoSession session("Delay", {{"time", TempoSync::division(NoteDivision::quarter)}});
    Fuzzmoor& fuzzmoor = *session.rig.fuzzmoor;
    fuzzmoor.setBpm(90.0);
    ASSERT_NEAR(session.pedal->knobs()[0].node->value(), 60.0 / 90.0, 1e-12);
    // The switch off and on again, then 120 typed into the field.
    fuzzmoor.setTempoEnabled(false);
    fuzzmoor.setTempoEnabled(true);
    fuzzmoor.setBpm(120.0);
    ASSERT_DOUBLE_EQ(fuzzmoor.clock()->bpm(), 120.0);

    constexpr std::size_t beat = 24'000;
    constexpr std::size_t block = SessionRig::blockSize;
    // Repeats 0.001^0.5 apart at the 1 s Decay Time: the fourth stands at 3e-5.
    const std::vector<std::size_t> echoes = loudFrames(session.echoesOfAClick(2.1), 1e-9);
    ASSERT_GE(echoes.size(), 4u);
    EXPECT_NEAR(static_cast<double>(echoes[0]), static_cast<double>(beat), static_cast<double>(block));
    for (std::size_t k = 1; k < echoes.size(); ++k)
        EXPECT_NEAR(static_cast<double>(echoes[k] - echoes[k - 1]), static_cast<double>(beat),
                    static_cast<double>(block))
            << "echo " << k + 1;
}

TEST(DelayBoardTest, SyncedTimesClampToTheirKnobsRangeAndEachFollowsItsOwnDivision) {
    {
        // A whole note at 40 bpm is 6 s: the Delay holds 5.
        TempoSession session("Delay", {{"time", TempoSync::division(NoteDivision::whole)}});
        session.rig.fuzzmoor->setBpm(40.0);
        EXPECT_EQ(session.pedal->knobs()[0].node->value(), 5.0);
        EXPECT_EQ(loudFrames(session.echoesOfAClick(5.1)), std::vector<std::size_t>{240'000});
    }
    {
        // At 60 bpm it is 4 s: DL4 holds 2. Its Tube echo starts on the frame.
        TempoSession session("DL4", {{"time", TempoSync::division(NoteDivision::whole)}});
        session.rig.fuzzmoor->setBpm(60.0);
        EXPECT_EQ(session.pedal->knobs()[0].node->value(), 2.0);
        const std::vector<double> out = session.echoesOfAClick(2.1);
        for (std::size_t n = 1; n < 96'000; ++n) ASSERT_EQ(out[n], 0.0) << "frame " << n;
        EXPECT_NE(out[96'000], 0.0);
    }
    // Multi-Tap at 120 bpm: an eighth, a quarter and a dotted quarter.
    TempoSession session("Multi-Tap Delay", {{"time1", TempoSync::division(NoteDivision::eighth)},
                                             {"time2", TempoSync::division(NoteDivision::quarter)},
                                             {"time3", TempoSync::division(NoteDivision::dottedQuarter)}});
    session.rig.fuzzmoor->setBpm(120.0);
    const std::vector<double> out = session.echoesOfAClick(0.8);
    EXPECT_EQ(loudFrames(out), (std::vector<std::size_t>{12'000, 24'000, 36'000}));
    EXPECT_EQ(out[12'000], 0.8f);
    EXPECT_EQ(out[24'000], 0.5f);
    EXPECT_EQ(out[36'000], 0.3f);
}

// ---- Moving everything -----------------------------------------------------------------

// The main thread may allocate between blocks; the render may not. Every knob
// runs from its lower end to its upper one and back every 200 blocks; the
// Time syncs cycle through free and three divisions every 50; every 125
// blocks "Model" steps to its next stop through a board rebuild.
TEST(DelayBoardTest, TheRenderNeitherAllocatesNorWaitsWhileEveryControlTheModelAndTheSyncMove) {
    constexpr int blocks = 1000;
    constexpr int rebuildEvery = 125;
    TempFolder folder;
    std::vector<std::shared_ptr<Pedal>> pedals = everyDelay();
    for (const char* type : {"Multi-Tap Delay", "Feedback Delay"}) pedals.push_back(PedalRegistry::makePedal(type));
    std::vector<PedalKnob> knobs;
    std::shared_ptr<brellin::UIParamNode> model;
    for (const auto& pedal : pedals) {
        for (const PedalKnob& knob : pedal->knobs()) knobs.push_back(knob);
        for (const PedalSelectorKnob& selector : pedal->effectSelectors()) model = selector.node;
    }
    ASSERT_NE(model, nullptr);
    const TempoSync syncs[] = {TempoSync::free(), TempoSync::division(NoteDivision::eighth),
                               TempoSync::division(NoteDivision::dottedQuarter),
                               TempoSync::division(NoteDivision::whole)};

    BoardRig rig;
    addAll(rig.board(), pedals);
    rig.setInput(loopedPluckedString(folder, blocks));
    int stop = 1;  // Tape, as built
    const auto heard = rig.renderGuardedInRuns(
        blocks, rebuildEvery, {0, 1},
        [&](int block) {
            const double position = std::abs(block % 200 - 100) / 100.0;
            for (const PedalKnob& knob : knobs)
                knob.node->update(knob.range.lower + position * (knob.range.upper - knob.range.lower));
            if (block % 50 == 0)
                for (const auto& pedal : pedals)
                    for (const TempoSyncableParam& param : pedal->tempoSyncableParams())
                        pedal->setSync(syncs[block / 50 % 4], param.key);
        },
        [&] {
            stop = (stop + 1) % 8;
            model->update(static_cast<double>(stop));
            rig.rebuild([&pedals](PedalBoard& board) { addAll(board, pedals); });
        });
    expectWholeBlocksAllFinite(heard, blocks);
}

}  // namespace
}  // namespace fuzzmoor::test
