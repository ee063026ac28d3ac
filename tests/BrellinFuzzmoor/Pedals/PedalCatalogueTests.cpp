// Every catalogued pedal kind, checked alike on the pedal test rig. The test
// kinds are the first rows; each pedal kind's test file adds its own.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/State/PedalCapture.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/Json.h"
#include "Platform/JsonReader.h"
#include "Platform/JsonValue.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"
#include "tests/BrellinFuzzmoor/Support/PedalTestRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

// ---- The test kinds' rows ----------------------------------------------------
// The kind whose graph hook throws has no row: it cannot be placed at all.

template <class Kind>
PedalRow testKindRow(bool soundsOnSilence = false) {
    return PedalRow{.type = Kind::typeName, .soundsOnSilence = soundsOnSilence, .testKind = PedalKind::of<Kind>()};
}

FUZZMOOR_PEDAL_ROW(TestIdentity) { return testKindRow<IdentityTestPedal>(); }
FUZZMOOR_PEDAL_ROW(TestNegate) { return testKindRow<NegatingTestPedal>(); }
FUZZMOOR_PEDAL_ROW(TestNoise) {
    PedalRow row = testKindRow<NoiseTestPedal>(/*soundsOnSilence=*/true);
    row.differsOnEveryInstance = true;
    return row;
}
FUZZMOOR_PEDAL_ROW(TestWidener) { return testKindRow<WidenerTestPedal>(); }
FUZZMOOR_PEDAL_ROW(TestSwapper) { return testKindRow<SwapperTestPedal>(); }
FUZZMOOR_PEDAL_ROW(TestControls) { return testKindRow<ControlsTestPedal>(); }
FUZZMOOR_PEDAL_ROW(TestRebuild) { return testKindRow<RebuildTestPedal>(); }
FUZZMOOR_PEDAL_ROW(TestSync) { return testKindRow<SyncTestPedal>(); }
FUZZMOOR_PEDAL_ROW(TestKnobGain) { return testKindRow<KnobGainTestPedal>(); }
FUZZMOOR_PEDAL_ROW(TestLooperTransport) { return testKindRow<LooperTransportTestPedal>(); }
FUZZMOOR_PEDAL_ROW(TestTransport) { return testKindRow<TransportTestPedal>(); }

// ---- Signals -----------------------------------------------------------------

constexpr int blockSize = PedalTestRig::blockSize;

FeedSynth::Signal silence() {
    return [](std::int64_t) { return 0.0; };
}

FeedSynth::Signal sine(double amplitude, double frequency, double phase = 0.0) {
    return [=](std::int64_t n) {
        return amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(n) / 48000.0 + phase);
    };
}

/// Full-scale white noise for `blocks` blocks, then silence: the tail is where
/// decaying state turns subnormal.
FeedSynth::Signal noiseBurst(int blocks, std::uint64_t seed) {
    auto samples = std::make_shared<std::vector<double>>(static_cast<std::size_t>(blocks) * blockSize);
    std::uint64_t state = seed;
    for (double& x : *samples) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        x = 2.0 * static_cast<double>(state >> 11) * 0x1.0p-53 - 1.0;
    }
    return [samples](std::int64_t n) {
        return n < static_cast<std::int64_t>(samples->size()) ? (*samples)[static_cast<std::size_t>(n)] : 0.0;
    };
}

// ---- One pedal of the row's kind, wired on its own rig ----------------------

enum class Wiring { mono, stereo };

const char* name(Wiring wiring) { return wiring == Wiring::mono ? "mono" : "both right buses set"; }

/// A pedal made by the registry and wired as a board's main lane wires one:
/// sample rate, host engine, clock and buses, then added after its feeds.
/// `prepare` sees the pedal before the engine builds its graph.
struct Scene {
    Scene(const PedalRow& row, Wiring wiring, FeedSynth::Signal left, FeedSynth::Signal right,
          const std::function<void(Pedal&)>& prepare = {})
        : wiring(wiring), pedal(PedalRegistry::makePedal(row.type)) {
        if (pedal == nullptr) {
            ADD_FAILURE() << "the registry makes no \"" << row.type << "\"";
            return;
        }
        if (prepare) prepare(*pedal);
        pedal->setSampleRate(PedalTestRig::sampleRate);
        pedal->setHostEngine(rig.sharedEngine());
        pedal->setClock(clock);
        pedal->setInputBus(inLeft);
        pedal->setOutputBus(outLeft);
        if (wiring == Wiring::stereo) {
            pedal->setInputBusRight(inRight);
            pedal->setOutputBusRight(outRight);
        }
        rig.addFeed(inLeft, std::move(left));
        auto last = rig.addFeed(inRight, std::move(right));
        rig.step();  // the feeds land first, so the count below is the pedal's baseline
        synthesizersWithoutThePedal = rig.engine().synthesizerCount();
        rig.addAfter(last, pedal);
    }

    std::vector<int> outputs() const {
        return wiring == Wiring::stereo ? std::vector<int>{outLeft, outRight} : std::vector<int>{outLeft};
    }
    /// The bus each output side's dry signal comes from.
    std::vector<int> dryInputs() const {
        if (wiring == Wiring::mono) return {inLeft};
        // A widener's two sides share its one input.
        return {inLeft, pedal->channelKind() == PedalChannelKind::widener ? inLeft : inRight};
    }

    PedalTestRig rig;
    std::shared_ptr<brellin::BrellinClock> clock = std::make_shared<brellin::BrellinClock>(rig.sharedEngine(), 120.0);
    const int inLeft = rig.newBus();
    const int inRight = rig.newBus();
    const int outLeft = rig.newBus();
    const int outRight = rig.newBus();
    const Wiring wiring;
    std::shared_ptr<Pedal> pedal;
    int synthesizersWithoutThePedal = 0;
};

class PedalCatalogueTest : public testing::TestWithParam<PedalRow> {
protected:
    void SetUp() override {
        if (GetParam().testKind) registration.emplace(PedalType(GetParam().type), *GetParam().testKind);
    }

    DrainedMainExecutor main;  // the registration is made and ended on the main thread
    std::optional<ScopedPedalRegistration> registration;
};

// ---- The checks ----------------------------------------------------------------

TEST_P(PedalCatalogueTest, TheRegistryMakesTheKindByItsNameWithItsSummary) {
    const PedalRow& row = GetParam();
    EXPECT_TRUE(PedalRegistry::builtIn().contains(row.type));
    const std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(row.type);
    ASSERT_NE(pedal, nullptr);
    EXPECT_EQ(pedal->displayName(), row.displayName.value_or(row.type));
    EXPECT_FALSE(pedal->summary().empty());
    EXPECT_EQ(PedalRegistry::summary(row.type), pedal->summary());
}

TEST_P(PedalCatalogueTest, EveryDescriptorHasARangeAndANodeOfThePedalsOwnParameters) {
    const std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(GetParam().type);
    ASSERT_NE(pedal, nullptr);
    std::set<const brellin::UIParamNode*> own;
    for (const brellin::ParameterMember* member : pedal->parameterMembers())
        if (const auto* param = dynamic_cast<const brellin::UIParam*>(member)) own.insert(param->node().get());
    auto expectOwn = [&own](const std::shared_ptr<brellin::UIParamNode>& node, const std::string& label) {
        EXPECT_TRUE(own.contains(node.get())) << "\"" << label << "\" is not on one of the pedal's parameters";
    };
    auto expectRanged = [&](const auto& controls, const char* list) {
        for (const auto& c : controls) {
            SCOPED_TRACE(list);
            EXPECT_LT(c.range.lower, c.range.upper) << c.label;
            expectOwn(c.node, c.label);
        }
    };
    expectRanged(pedal->knobs(), "knobs");
    expectRanged(pedal->effectSliders(), "sliders");
    expectRanged(pedal->advancedKnobs(), "advanced knobs");
    expectRanged(pedal->ccMappableControls(), "MIDI-mappable controls");
    for (const PedalSwitch& s : pedal->effectSwitches()) expectOwn(s.node, s.label);
    for (const PedalSelectorKnob& s : pedal->effectSelectors()) expectOwn(s.node, s.label);
    for (const auto& buttons : {pedal->effectButtons(), pedal->effectTransportButtons()}) {
        for (const PedalButton& b : buttons) {
            if (b.node) expectOwn(b.node, b.label);
            if (b.indicator) expectOwn(b.indicator, b.label);
        }
    }
}

TEST_P(PedalCatalogueTest, AloneAtItsDefaultsSilenceInGivesExactZerosOut) {
    const PedalRow& row = GetParam();
    for (Wiring wiring : {Wiring::mono, Wiring::stereo}) {
        SCOPED_TRACE(name(wiring));
        Scene scene(row, wiring, silence(), silence());
        ASSERT_NE(scene.pedal, nullptr);
        const auto heard = scene.rig.render(16, scene.outputs());
        for (std::size_t side = 0; side < heard.size(); ++side) {
            std::size_t sounding = 0;
            for (float x : heard[side]) sounding += x != 0.0f;
            if (row.soundsOnSilence)
                EXPECT_GT(sounding, 0u) << "side " << side << ": the row says the kind sounds on silence";
            else
                EXPECT_EQ(sounding, 0u) << "side " << side << ": samples that are not exactly 0";
        }
    }
}

TEST_P(PedalCatalogueTest, FullScaleInputGivesOnlyFiniteNormalSamples) {
    struct Input {
        const char* name;
        FeedSynth::Signal left;
        FeedSynth::Signal right;
        int blocks;
    };
    const std::vector<Input> inputs = {
        {"noise burst", noiseBurst(4, 0x9E3779B97F4A7C15ull), noiseBurst(4, 0xD1B54A32D192ED03ull), 64},
        {"110 Hz sine", sine(1.0, 110.0), sine(1.0, 110.0, 0.5), 40},
    };
    for (const Input& input : inputs) {
        for (Wiring wiring : {Wiring::mono, Wiring::stereo}) {
            SCOPED_TRACE(std::string(input.name) + ", " + name(wiring));
            Scene scene(GetParam(), wiring, input.left, input.right);
            ASSERT_NE(scene.pedal, nullptr);
            const auto heard = scene.rig.render(input.blocks, scene.outputs());
            for (std::size_t side = 0; side < heard.size(); ++side) {
                for (std::size_t n = 0; n < heard[side].size(); ++n) {
                    const float x = heard[side][n];
                    ASSERT_TRUE(std::isfinite(x)) << "side " << side << ", frame " << n << ": " << x;
                    ASSERT_NE(std::fpclassify(x), FP_SUBNORMAL) << "side " << side << ", frame " << n << ": " << x;
                }
            }
        }
    }
}

TEST_P(PedalCatalogueTest, SettledBypassPutsTheDryInputOnEachOutputSide) {
    // 0.03 s of bypass fade is 1440 samples: three blocks; six leave room for
    // the parameter's own smoothing.
    constexpr int settleBlocks = 6;
    constexpr int checkedBlocks = 4;
    for (Wiring wiring : {Wiring::mono, Wiring::stereo}) {
        SCOPED_TRACE(name(wiring));
        Scene scene(GetParam(), wiring, sine(0.5, 110.0), sine(0.7, 277.0, 1.0));
        ASSERT_NE(scene.pedal, nullptr);
        scene.pedal->setLevel(1.0);
        scene.rig.step(2);  // engaged first, so the fade runs
        scene.pedal->setBypass(1.0);
        scene.rig.step(settleBlocks);

        std::vector<int> buses = scene.outputs();
        const std::vector<int> dry = scene.dryInputs();
        buses.insert(buses.end(), dry.begin(), dry.end());
        const auto heard = scene.rig.render(checkedBlocks, buses);
        const std::size_t sides = scene.outputs().size();
        for (std::size_t side = 0; side < sides; ++side) {
            const std::vector<float>& out = heard[side];
            const std::vector<float>& in = heard[sides + side];
            for (std::size_t n = 0; n < out.size(); ++n) {
                // The equal-power law keeps cos(pi/2), about 6.1e-17, of the
                // engaged signal: below any float step of an audible sample.
                if (std::fabs(in[n]) >= 1e-6f)
                    ASSERT_EQ(std::memcmp(&out[n], &in[n], sizeof(float)), 0)
                        << "side " << side << ", frame " << n << ": " << out[n] << " for dry " << in[n];
                else
                    ASSERT_NEAR(out[n], in[n], 1e-15) << "side " << side << ", frame " << n;
            }
        }
    }
}

TEST_P(PedalCatalogueTest, ControlsSweptToBothEndsRenderWithoutAnAllocationOnTheRenderThread) {
    Scene scene(GetParam(), Wiring::stereo, sine(0.8, 110.0), noiseBurst(200, 0x2545F4914F6CDD1Dull));
    ASSERT_NE(scene.pedal, nullptr);
    // Every knob, slider and advanced knob (and "Mix" and "Level"), read once
    // on the main thread before the render.
    const std::vector<PedalControl> controls = scene.pedal->ccMappableControls();
    scene.rig.step();  // the add lands
    const auto heard = scene.rig.renderGuarded(200, scene.outputs(), [&](int block) {
        // Each end held for ten blocks, so smoothed parameters reach it.
        if (block % 10 != 0) return;
        const bool upper = (block / 10) % 2 == 1;
        for (const PedalControl& c : controls) c.node->update(upper ? c.range.upper : c.range.lower);
    });
    for (std::size_t side = 0; side < heard.size(); ++side)
        for (std::size_t n = 0; n < heard[side].size(); ++n)
            ASSERT_TRUE(std::isfinite(heard[side][n])) << "side " << side << ", frame " << n;
}

TEST_P(PedalCatalogueTest, RemovalLeavesNoNodeOfThePedal) {
    Scene scene(GetParam(), Wiring::stereo, sine(0.5, 110.0), sine(0.5, 220.0));
    ASSERT_NE(scene.pedal, nullptr);
    scene.rig.step(2);
    ASSERT_GT(scene.rig.engine().synthesizerCount(), scene.synthesizersWithoutThePedal);

    EXPECT_TRUE(scene.rig.engine().remove(scene.pedal));
    scene.rig.releaseRemoved();
    EXPECT_EQ(scene.rig.engine().synthesizerCount(), scene.synthesizersWithoutThePedal);
    EXPECT_FALSE(scene.pedal->isBound());
    EXPECT_EQ(scene.pedal.use_count(), 1) << "something the engine keeps still holds the pedal";
}

/// Every control a little way from where it stands: knobs, sliders and
/// advanced knobs (Mix and Level among them) to another point of their range,
/// switches and selectors to another position, and the first syncable
/// parameter onto a division. Bypass stays off, so the wet graph is heard.
void moveEveryControl(Pedal& pedal) {
    auto moveWithin = [](const auto& controls) {
        for (const auto& c : controls) {
            const double span = c.range.upper - c.range.lower;
            const double target = c.range.lower + 0.3 * span;
            c.node->update(c.node->value() == target ? c.range.lower + 0.7 * span : target);
        }
    };
    moveWithin(pedal.ccMappableControls());
    for (const PedalSwitch& s : pedal.effectSwitches()) s.node->update(s.nextValue(s.node->value()));
    for (const PedalSelectorKnob& s : pedal.effectSelectors()) {
        for (const PedalSelectorKnob::Stop& stop : s.stops) {
            if (stop.value != s.node->value()) {
                s.node->update(stop.value);
                break;
            }
        }
    }
    if (const auto syncable = pedal.tempoSyncableParams(); !syncable.empty())
        pedal.setTempoSync({{syncable.front().key, TempoSync::division(NoteDivision::dottedEighth)}});
}

TEST_P(PedalCatalogueTest, ItsSavedStateReadBackIntoAFreshPedalCapturesAndPlaysTheSame) {
    const PedalRow& row = GetParam();
    PedalState saved;
    Scene original(row, Wiring::stereo, sine(0.5, 110.0), sine(0.4, 330.0, 1.0), [&](Pedal& pedal) {
        moveEveryControl(pedal);
        saved = captureState(pedal);
    });
    ASSERT_NE(original.pedal, nullptr);
    const PedalState read = PedalState::fromJson(platform::JsonReader::parse(platform::serializeJson(saved.toJson())));
    Scene copy(row, Wiring::stereo, sine(0.5, 110.0), sine(0.4, 330.0, 1.0),
               [&](Pedal& pedal) { applyState(pedal, read); });
    ASSERT_NE(copy.pedal, nullptr);

    EXPECT_EQ(captureState(*copy.pedal), saved);
    EXPECT_EQ(copy.pedal->id(), original.pedal->id());
    if (row.differsOnEveryInstance) return;
    const auto first = original.rig.render(8, original.outputs());
    const auto second = copy.rig.render(8, copy.outputs());
    for (std::size_t side = 0; side < first.size(); ++side)
        for (std::size_t n = 0; n < first[side].size(); ++n)
            ASSERT_EQ(first[side][n], second[side][n]) << "side " << side << ", frame " << n;
}

// Saved state reads and writes values through the node table the pedal keeps
// from its first use; it must stay the lists' nodes, in their order, whatever
// the controls hold (a switch may change which selectors a kind lists) and
// after the graph is built.
TEST_P(PedalCatalogueTest, ItsKeptControlNodesAreItsControlListsNodesInOrder) {
    using Nodes = std::vector<std::shared_ptr<brellin::UIParamNode>>;
    auto nodesOf = [](const auto& controls) {
        Nodes nodes;
        for (const auto& c : controls) nodes.push_back(c.node);
        return nodes;
    };
    auto expectTheLists = [&](const Pedal& pedal) {
        const Pedal::ControlNodes& kept = pedal.controlNodes();
        EXPECT_EQ(kept.knobs, nodesOf(pedal.knobs()));
        EXPECT_EQ(kept.switches, nodesOf(pedal.effectSwitches()));
        EXPECT_EQ(kept.sliders, nodesOf(pedal.effectSliders()));
        EXPECT_EQ(kept.selectors, nodesOf(pedal.effectSelectors()));
        EXPECT_EQ(kept.advancedKnobs, nodesOf(pedal.advancedKnobs()));
    };
    const Pedal::ControlNodes* first = nullptr;
    Scene scene(GetParam(), Wiring::stereo, silence(), silence(), [&](Pedal& pedal) {
        first = &pedal.controlNodes();
        expectTheLists(pedal);
        moveEveryControl(pedal);
    });
    ASSERT_NE(scene.pedal, nullptr);
    static_cast<void>(scene.rig.render(1, scene.outputs()));  // the graph is built and has run
    EXPECT_EQ(&scene.pedal->controlNodes(), first) << "kept in one place";
    expectTheLists(*scene.pedal);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, PedalCatalogueTest, testing::ValuesIn(pedalCatalogue()),
                         [](const testing::TestParamInfo<PedalRow>& info) {
                             std::string name;
                             for (char c : info.param.type)
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

}  // namespace
}  // namespace fuzzmoor::test
