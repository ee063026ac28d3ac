// The cabinet pedal on a whole board as the rig plays it: the plucked string
// through two microphones offline into a file and on the stepping driver, and
// a long guarded render beside the modulated delays and the spring, with
// every live control moving, a Cab change and a rebuild.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/support/ModulationRack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr int block = BoardRig::blockSize;

/// Sets a selector to the stop titled `title`, or a knob to `value`, by label.
void setStop(const Pedal& pedal, const std::string& label, const std::string& title) {
    for (const auto& selector : pedal.effectSelectors()) {
        if (selector.label != label) continue;
        for (const auto& stop : selector.stops)
            if (stop.title == title) return selector.node->update(stop.value);
    }
    ADD_FAILURE() << "no stop \"" << title << "\" on \"" << label << "\"";
}

std::shared_ptr<UIParamNode> knob(const Pedal& pedal, const std::string& label) {
    for (const auto& k : pedal.advancedKnobs())
        if (k.label == label) return k.node;
    ADD_FAILURE() << "no knob \"" << label << "\"";
    return nullptr;
}

/// The registry's cabinet with both microphones on the British stack.
std::shared_ptr<Pedal> twoMicCabinet() {
    auto pedal = PedalRegistry::makePedal("Cabinet");
    setStop(*pedal, "Cab", "British 4×12");
    setStop(*pedal, "Mic", "Dynamic");
    setStop(*pedal, "Mic B", "Ribbon");
    knob(*pedal, "Mic Blend")->update(0.5);
    knob(*pedal, "Mic Offset")->update(0.5);
    return pedal;
}

std::vector<float> readMono(const std::filesystem::path& path) {
    WavFileReader reader(path);
    return reader.read(reader.frameCount());
}

TEST(CabinetBoardTest, TwoMicrophonesRenderThePluckedStringOfflineIntoAnAudibleFloatFile) {
    TempFolder folder;
    constexpr std::int64_t frames = 96'100;  // six thirds of a second and a part block, six plucks
    const std::filesystem::path plucks = renderPluckedString(folder, {.frames = frames + 5'000, .chain = {}});
    const std::filesystem::path cabinet = folder / "cabinet.wav";
    renderBoardOffline({.input = plucks,
                        .output = cabinet,
                        .build = [](PedalBoard& board) { board.add(twoMicCabinet()); },
                        .frames = frames});

    std::vector<float> samples;
    ASSERT_NO_FATAL_FAILURE(readRenderedFloatFile(cabinet, frames, samples));
    expectPlucksEachThird(samples, 2, {.heardChannels = {0, 1}, .peak = std::nullopt});
}

TEST(CabinetBoardTest, OnTheSteppingDriverNoWetSampleExceedsOne) {
    // The fixture as recorded, and driven 12 dB hotter so the limiter works.
    TempFolder folder;
    constexpr std::int64_t frames = 48'000;
    const std::vector<float> plucks = readMono(renderPluckedString(folder, {.frames = frames, .chain = {}}));
    ASSERT_EQ(static_cast<std::int64_t>(plucks.size()), frames);
    for (const double gain : {1.0, 4.0}) {
        SCOPED_TRACE(gain);
        BoardRig rig;
        auto pedal = twoMicCabinet();
        rig.board().add(pedal);
        std::vector<float> input(plucks);
        for (float& x : input) x = static_cast<float>(gain * x);
        rig.setInput(input);
        const auto heard = rig.render(static_cast<int>(frames / block) + 2, {pedal->outputBus()});
        double loudest = 0.0;
        for (const float y : heard[0]) loudest = std::max(loudest, double(std::fabs(y)));
        EXPECT_LE(loudest, 1.0);
        EXPECT_GT(loudest, gain > 1.0 ? 0.9 : 0.05) << "the plucks reach the output";
    }
}

TEST(CabinetBoardTest, KnobsGeneratorsACabChangeAndARebuildNeverAllocateOnTheRenderThread) {
    BoardRig rig;
    // The chorus's sides, the flanger, the spring's sides.
    const AudioBus rackOutputs = rig.engine().busAllocator().allocateAudioBus(5);
    auto rack = std::make_shared<ModulationRack>(ModulationRack::Buses{.input = rig.engine().numOutputChannels(),
                                                                       .chorusLeft = rackOutputs.index,
                                                                       .chorusRight = rackOutputs.index + 1,
                                                                       .flanger = rackOutputs.index + 2,
                                                                       .spring = rackOutputs.index + 3});
    rig.engine().add(rack);
    auto pedal = twoMicCabinet();
    rig.board().add(pedal);
    rig.setInput([](std::int64_t n) {
        const double t = static_cast<double>(n) / BoardRig::sampleRate;
        return 0.6 * std::sin(2.0 * std::numbers::pi * 110.0 * t) * std::exp(-3.0 * std::fmod(t, 1.0 / 3.0));
    });

    // Each block moves one of the pedal's live knobs and one of the rack's,
    // every one of them across its range.
    const std::vector<std::shared_ptr<UIParamNode>> knobs = {knob(*pedal, "Position"), knob(*pedal, "Proximity"),
                                                             knob(*pedal, "Mic Blend"), knob(*pedal, "Mic Offset")};
    const struct {
        UIParam& param;
        double lo, hi;
    } rackKnobs[] = {
        {rack->chorusDelay, 0.005, 0.05}, {rack->chorusDepth, 0.0, 1.0},     {rack->chorusRate, 0.1, 5.0},
        {rack->chorusMix, 0.0, 1.0},      {rack->flangerDelay, 0.001, 0.015}, {rack->flangerDepth, 0.0, 1.0},
        {rack->flangerRate, 0.1, 3.0},    {rack->flangerFeedback, 0.0, 0.95}, {rack->flangerMix, 0.0, 1.0},
        {rack->springDecay, 0.5, 6.0},    {rack->springTension, 0.0, 1.0},   {rack->springDamping, 0.0, 1.0},
        {rack->springMix, 0.0, 1.0},
    };
    const auto move = [&](int b) {
        const double swing = 0.5 + 0.5 * std::sin(0.037 * b);
        knobs[static_cast<std::size_t>(b) % knobs.size()]->update(swing);
        const auto& k = rackKnobs[static_cast<std::size_t>(b) % std::size(rackKnobs)];
        k.param.set(k.lo + swing * (k.hi - k.lo));
    };
    std::vector<int> buses = {pedal->outputBus()};
    for (std::int64_t b = rackOutputs.index; b < rackOutputs.index + rackOutputs.channelCount; ++b)
        buses.push_back(static_cast<int>(b));
    auto heard = rig.renderGuarded(500, buses, move);

    // Cab changes: the board is rebuilt, taking the pedal out and putting it
    // back, and the new responses are made here, on the main thread.
    const std::vector<double> before = pedal->rebuildTopologyValues();
    setStop(*pedal, "Cab", "Vintage Dark");
    ASSERT_NE(pedal->rebuildTopologyValues(), before);
    rig.rebuild([&](PedalBoard& board) { board.add(pedal); });
    buses[0] = pedal->outputBus();
    const auto after = rig.renderGuarded(500, buses, move);

    for (std::size_t k = 0; k < heard.size(); ++k) {
        SCOPED_TRACE(k);
        heard[k].insert(heard[k].end(), after[k].begin(), after[k].end());
        ASSERT_EQ(heard[k].size(), static_cast<std::size_t>(1000 * block));
        double loudest = 0.0, lastSecond = 0.0;
        for (std::size_t n = 0; n < heard[k].size(); ++n) {
            ASSERT_TRUE(std::isfinite(heard[k][n])) << n;
            loudest = std::max(loudest, double(std::fabs(heard[k][n])));
            if (n >= heard[k].size() - 48'000) lastSecond = std::max(lastSecond, double(std::fabs(heard[k][n])));
        }
        if (k == 0) {
            EXPECT_LE(loudest, 1.0) << "the cabinet's limiter holds through every move";
        }
        EXPECT_GT(lastSecond, 0.01) << "still sounding after the rebuild";
    }
}

}  // namespace
}  // namespace fuzzmoor::test
