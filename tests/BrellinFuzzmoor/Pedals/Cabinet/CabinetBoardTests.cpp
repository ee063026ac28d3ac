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
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Modulation/Chorus.h"
#include "BrellinSynth/Generators/Modulation/Flanger.h"
#include "BrellinSynth/Generators/Reverb/SpringReverb.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"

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
    constexpr std::int64_t frames = 96'000;  // six thirds of a second, six plucks
    const std::filesystem::path plucks = renderPluckedString(folder, {.frames = frames, .chain = {}});
    const std::filesystem::path cabinet = folder / "cabinet.wav";
    renderBoardOffline({.input = plucks,
                        .output = cabinet,
                        .build = [](PedalBoard& board) { board.add(twoMicCabinet()); },
                        .frames = std::nullopt});

    WavFileReader reader(cabinet);
    EXPECT_EQ(reader.channels(), 2);
    EXPECT_EQ(reader.encoding(), WavEncoding::float32);
    ASSERT_EQ(reader.frameCount(), frames);
    const std::vector<float> samples = reader.read(frames);
    ASSERT_EQ(static_cast<std::int64_t>(samples.size()), 2 * frames);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        ASSERT_TRUE(std::isfinite(samples[n])) << "sample " << n;
        ASSERT_NE(std::fpclassify(samples[n]), FP_SUBNORMAL) << "sample " << n;
    }
    constexpr std::int64_t third = 16'000;
    for (int side = 0; side < 2; ++side)
        for (std::int64_t t = 0; t < frames / third; ++t) {
            double energy = 0.0;
            for (std::int64_t n = t * third; n < (t + 1) * third; ++n) {
                const double y = samples[static_cast<std::size_t>(2 * n + side)];
                energy += y * y;
            }
            EXPECT_GT(10.0 * std::log10(energy / third), -40.0) << "side " << side << ", third " << t;
        }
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

/// The modulated delays and a stereo spring, all three at once, on the
/// engine's input, each with live inputs the main thread can move.
class ModulationBed final : public SynthesizerBase {
public:
    ModulationBed(std::int64_t inputBus, AudioBus outputs) : _inputBus(inputBus), _outputs(outputs) {}

    std::vector<std::shared_ptr<UIParamNode>> liveInputs() const {
        return {_chorusRate.node(),      _chorusDepth.node(),   _flangerDelay.node(), _flangerFeedback.node(),
                _springDecay.node(),     _springTension.node(), _springMix.node()};
    }

    void build() override {
        const auto in = input(ValidBus(_inputBus));
        auto chorus = std::make_shared<Chorus::Audio>(Chorus::Parameters{.input = in,
                                                                         .delayTime = 0.02,
                                                                         .depth = _chorusDepth.node(),
                                                                         .rate = _chorusRate.node(),
                                                                         .mix = 0.5,
                                                                         .sampleRate = 48000.0,
                                                                         .maxDelayTime = 0.05});
        auto flanger = std::make_shared<Flanger::Audio>(Flanger::Parameters{.input = in,
                                                                            .delayTime = _flangerDelay.node(),
                                                                            .depth = 0.8,
                                                                            .rate = 0.3,
                                                                            .feedback = _flangerFeedback.node(),
                                                                            .mix = 0.5,
                                                                            .sampleRate = 48000.0,
                                                                            .maxDelayTime = 0.02});
        auto spring = std::make_shared<SpringReverb::Audio>(SpringReverb::Parameters{.input = in,
                                                                                     .decay = _springDecay.node(),
                                                                                     .tension = _springTension.node(),
                                                                                     .damping = 0.3,
                                                                                     .mix = _springMix.node(),
                                                                                     .preDelay = 0.005,
                                                                                     .sampleRate = 48000.0,
                                                                                     .stereo = true});
        output(ValidBus(_outputs.index), chorus->left() + flanger * 0.5 + spring->left());
        output(ValidBus(_outputs.index + 1), chorus->right() + spring->right());
    }

private:
    std::int64_t _inputBus;
    AudioBus _outputs;
    UIParam _chorusRate{this, "_chorusRate", 0.8};
    UIParam _chorusDepth{this, "_chorusDepth", 0.3};
    UIParam _flangerDelay{this, "_flangerDelay", 0.003};
    UIParam _flangerFeedback{this, "_flangerFeedback", 0.6};
    UIParam _springDecay{this, "_springDecay", 2.0};
    UIParam _springTension{this, "_springTension", 0.6};
    UIParam _springMix{this, "_springMix", 0.35};
};

TEST(CabinetBoardTest, KnobsGeneratorsACabChangeAndARebuildNeverAllocateOnTheRenderThread) {
    BoardRig rig;
    const AudioBus bedOutputs = rig.engine().busAllocator().allocateAudioBus(2);
    auto bed = std::make_shared<ModulationBed>(rig.engine().numOutputChannels(), bedOutputs);
    rig.engine().add(bed);
    auto pedal = twoMicCabinet();
    rig.board().add(pedal);
    rig.setInput([](std::int64_t n) {
        const double t = static_cast<double>(n) / BoardRig::sampleRate;
        return 0.6 * std::sin(2.0 * std::numbers::pi * 110.0 * t) * std::exp(-3.0 * std::fmod(t, 1.0 / 3.0));
    });

    // Each block moves one of the pedal's live knobs and one of the bed's
    // inputs, all of them over their whole ranges.
    const std::vector<std::shared_ptr<UIParamNode>> knobs = {knob(*pedal, "Position"), knob(*pedal, "Proximity"),
                                                             knob(*pedal, "Mic Blend"), knob(*pedal, "Mic Offset")};
    const std::vector<std::shared_ptr<UIParamNode>> bedInputs = bed->liveInputs();
    const std::vector<double> bedTops = {5.0, 1.0, 0.015, 0.95, 6.0, 1.0, 1.0};
    const auto move = [&](int b) {
        const double swing = 0.5 + 0.5 * std::sin(0.037 * b);
        knobs[static_cast<std::size_t>(b) % knobs.size()]->update(swing);
        const std::size_t g = static_cast<std::size_t>(b) % bedInputs.size();
        bedInputs[g]->update(swing * bedTops[g]);
    };
    const std::vector<int> buses = {pedal->outputBus(), static_cast<int>(bedOutputs.index),
                                    static_cast<int>(bedOutputs.index + 1)};
    auto heard = rig.renderGuarded(500, buses, move);

    // Cab changes: the board is rebuilt, taking the pedal out and putting it
    // back, and the new responses are made here, on the main thread.
    const std::vector<double> before = pedal->rebuildTopologyValues();
    setStop(*pedal, "Cab", "Vintage Dark");
    ASSERT_NE(pedal->rebuildTopologyValues(), before);
    rig.rebuild([&](PedalBoard& board) { board.add(pedal); });
    const auto after = rig.renderGuarded(500, {pedal->outputBus(), buses[1], buses[2]}, move);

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
