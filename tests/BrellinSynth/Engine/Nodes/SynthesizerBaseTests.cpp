/*
 * Exercises the synthesizer base class from parameter registration to rendered sound: rebuilding
 * fills the parameter table and the output roots, an engine binds the node, and buses show what
 * the render pulled. Some tests rebuild a bare synthesizer under a DrainedMainExecutor, while
 * others add one to a running EngineRig. Rig tests depend on order: start the engine, add the
 * synthesizer, step the driver, read the bus, then end with drainFreesAndStop. Small synthesizer
 * classes beside the tests supply build hooks with known outputs.
 */
#include "BrellinSynth/Engine/Nodes/ClosureSynthesizer.h"
#include "BrellinSynth/Engine/Nodes/BuildingReference.h"
#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinSynth/Binding/OfflineEngineMarker.h"
#include "BrellinSynth/Generators/Arrays/GeneratorArray.h"
#include "BrellinSynth/Engine/Parameters/ParameterUpdateError.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Generators/Bus/Out.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/SynthesizerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Registered names drop the leading underscore, so _gain here and gain in ShadowDerived both claim
// the table name gain.
class ShadowBase : public SynthesizerBase {
public:
    TestParam _gain{this, "_gain", 0.1};
    TestParam mix{this, "mix", 0.2};
};

class ShadowDerived : public ShadowBase {
public:
    TestParam gain{this, "gain", 0.3};
    TestParam _cutoff{this, "_cutoff", 0.4};
    ConstantMember _plain{this, "_plain"};
};

TEST(SynthesizerBaseTest, MembersRegisterBaseFirstAndALaterNameShadowsAnEarlierOne) {
    DrainedMainExecutor main;
    ShadowDerived synth;
    std::vector<std::string> members;
    for (ParameterMember* member : synth.parameterMembers()) members.push_back(member->memberName());
    EXPECT_EQ(members, (std::vector<std::string>{"_gain", "mix", "gain", "_cutoff", "_plain"}));
    EXPECT_EQ(synth.parameterMembers()[0]->declaringClass(), "ShadowBase");
    EXPECT_EQ(synth.parameterMembers()[2]->declaringClass(), "ShadowDerived");

    EXPECT_TRUE(synth.parameterTable().empty());  // nothing before the first build
    // An entry set by hand before the first build survives it. Five members claim four distinct
    // names, since gain is claimed twice, and this entry brings the table to five.
    synth.parameterTable().set("earlier", 7.0);
    synth.rebuildGraph();
    EXPECT_EQ(synth.parameterTable().names(), (std::vector<std::string>{"cutoff", "earlier", "gain", "mix", "plain"}));
    EXPECT_EQ(synth.parameterTable().find("gain")->generator(), std::shared_ptr<Generator>(synth.gain.node));
    EXPECT_EQ(synth.parameterTable().find("mix")->generator(), std::shared_ptr<Generator>(synth.mix.node));
    synth.rebuildGraph();
    EXPECT_EQ(synth.parameterTable().size(), 5u);
}

TEST(SynthesizerBaseTest, UpdateParameterWritesLiveValuesAndRefusesEverythingElse) {
    DrainedMainExecutor main;
    ShadowDerived synth;
    synth.rebuildGraph();
    synth.updateParameter("gain", 0.9);
    EXPECT_EQ(synth.gain.node->value(), 0.9);
    EXPECT_EQ(synth._gain.node->value(), 0.1);  // shadowed: no longer reachable by name

    // Three ways to miss: cutof is misspelled, plain is in the table but belongs to a
    // ConstantMember, and _gain is the member name while lookups take the registered name without
    // its underscore.
    for (const std::string name : {"cutof", "plain", "_gain"}) {
        try {
            synth.updateParameter(name, 1.0);
            // ADD_FAILURE records the failure and carries on, so the remaining names are still
            // tried.
            ADD_FAILURE() << name << ": no error";
        } catch (const ParameterUpdateError& error) {
            EXPECT_EQ(error.kind(), ParameterUpdateError::Kind::keyNotFound);
            EXPECT_EQ(error.name(), name);
            EXPECT_EQ(std::string(error.what()), "keyNotFound(\"" + name + "\")");
        }
    }
}

TEST(SynthesizerBaseTest, LiveValuesArePrimedByTheRenderWhenItLinksTheNodeIn) {
    EngineRig rig;
    rig.engine->start();
    auto tone = std::make_shared<TestTone>();
    rig.engine->add(tone);
    EXPECT_EQ(tone->gain().node->primes(), 0);  // building primes nothing the render reads
    rig.driver->step(1);
    EXPECT_EQ(tone->gain().node->primes(), 1);
    EXPECT_EQ(tone->gain().node->primeThread(), rig.driver->renderThreadId());
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 0.5f));
    rig.drainFreesAndStop();
}

TEST(SynthesizerBaseTest, BindingErrorsCarryTheEnginesAndLeaveTheBindingAsItWas) {
    EngineRig a;
    EngineRig b;
    auto tone = std::make_shared<TestTone>();
    a.engine->start();
    a.engine->add(tone);
    try {
        a.engine->add(tone);
        ADD_FAILURE() << "no error";
    } catch (const EngineAddError& error) {
        EXPECT_EQ(error.kind(), EngineAddError::Kind::doubleAdd);
        EXPECT_EQ(error.engine(), a.engine->identifier());
    }
    // An engine refusing a node bound elsewhere reports itself as engine and the current holder as
    // prior, so the two identifiers must not be swapped.
    try {
        b.engine->add(tone);
        ADD_FAILURE() << "no error";
    } catch (const EngineAddError& error) {
        EXPECT_EQ(error.kind(), EngineAddError::Kind::boundToOtherEngine);
        EXPECT_EQ(error.engine(), b.engine->identifier());
        EXPECT_EQ(error.prior(), a.engine->identifier());
    }
    EXPECT_EQ(tone->boundEngineSerial(), a.engine->serial());
    EXPECT_FALSE(b.engine->nodeTreeMirror().contains(tone.get()));
    EXPECT_EQ(tone->builds.load(), 1);  // refused adds build nothing
    a.drainFreesAndStop();
}

TEST(SynthesizerBaseTest, ABindingLeftByADestroyedEngineIsTakenOverAcrossManyEngines) {
    DrainedMainExecutor main;
    auto tone = std::make_shared<TestTone>();
    SynthesizerBase& base = *tone;
    // A new engine may be allocated at the address the destroyed one had, so an address cannot
    // tell whether a binding is stale; the serial can. Repeating the takeover gives such reuse
    // many chances to occur.
    for (int i = 0; i < 50; ++i) {
        // Bind without adding, as an engine that dies without unbinding leaves it.
        auto engine = SynthesisEngine::make(applicationConfig(std::make_unique<StubAudioDriver>()));
        base.bind(*engine);
        const std::uint64_t gone = engine->serial();
        engine.reset();
        auto next = SynthesisEngine::make(applicationConfig(std::make_unique<StubAudioDriver>()));
        ASSERT_NE(next->serial(), gone);
        next->add(tone);  // stopped: applied directly
        ASSERT_EQ(tone->boundEngineSerial(), next->serial()) << i;
        // Removal clears the binding, so the next round binds an unbound node again.
        ASSERT_TRUE(next->remove(tone));
        ASSERT_FALSE(tone->isBound());
    }
}

class OutputsSynth : public SynthesizerBase {
public:
    // The range is half-open: 2 and 4 give writers for buses 2 and 3.
    std::int64_t first = 2, end = 4;
    void build() override { output(first, end, 0.25); }
};

TEST(SynthesizerBaseTest, ARebuildEmptiesTheRootsAndABusRangeMakesOneWriterPerBus) {
    DrainedMainExecutor main;
    OutputsSynth synth;
    synth.rebuildGraph();
    // The second build has to clear the roots of the first, or four writers would be left instead
    // of two.
    synth.rebuildGraph();
    ASSERT_EQ(synth.outputGenerators().size(), 2u);
    EXPECT_EQ(dynamic_cast<Out::Audio&>(*synth.outputGenerators()[0]).bus(), 2);
    EXPECT_EQ(dynamic_cast<Out::Audio&>(*synth.outputGenerators()[1]).bus(), 3);
    // With first equal to end the range is empty, so the rebuild must drop both earlier writers
    // and add none.
    synth.first = 4;
    synth.rebuildGraph();
    EXPECT_TRUE(synth.outputGenerators().empty());
}

TEST(SynthesizerBaseDeathTest, RebuildingOffTheMainThreadStopsTheProgram) {
    DrainedMainExecutor main;
    OutputsSynth synth;
    // The pattern is matched against what the dying process prints to stderr. Joining inside the
    // statement makes it wait until the worker has reached the check.
    EXPECT_DEATH(
        {
            std::thread worker([&] { synth.rebuildGraph(); });
            worker.join();
        },
        "BrellinSynth/SynthesizerBase");
}

TEST(SynthesizerBaseTest, AThreadControllingAnOfflineEngineMayBuildForIt) {
    DrainedMainExecutor main;
    auto engine = SynthesisEngine::make(applicationConfig(std::make_unique<StubAudioDriver>()));
    auto synth = std::make_shared<OutputsSynth>();
    std::thread worker([&] {
        // While the marker lives, this thread counts as controlling the engine and may rebuild and
        // add away from the main thread. The same rebuild without a marker ends the program in the
        // death test above.
        OfflineEngineMarker control(*engine);
        EXPECT_TRUE(OfflineEngineMarker::controls(engine->serial()));
        synth->rebuildGraph();
        engine->add(synth);
    });
    worker.join();
    EXPECT_EQ(synth->outputGenerators().size(), 2u);
    EXPECT_EQ(synth->boundEngineSerial(), engine->serial());
    // The marker ended with the worker's lambda, and a serial of 0 means that no engine is under
    // control.
    EXPECT_EQ(OfflineEngineMarker::controlledEngineSerial(), 0u);
}

class RootsAndProbes : public SynthesizerBase {
public:
    std::vector<DoneAction> actions;
    std::vector<std::shared_ptr<EndingGenerator>> made;
    void build() override {
        // Clearing keeps indexes relative to the current build. Without it, made[2] in the test
        // below would be the first generator of the second build, not its last.
        made.clear();
        for (DoneAction action : actions) made.push_back(EndingGenerator::make(1, action));
    }
};

TEST(SynthesizerBaseTest, OnlyFreeNodeGeneratorsBuiltInsideABuildBecomeTheProbeAndTheLastOneWins) {
    DrainedMainExecutor main;
    RootsAndProbes synth;
    auto outside = EndingGenerator::make(1);  // no build runs: registers nowhere
    synth.actions = {DoneAction::nothing, DoneAction::loop};
    synth.rebuildGraph();
    EXPECT_EQ(synth.autoFreeProbe(), nullptr);
    synth.actions = {DoneAction::freeNode, DoneAction::nothing, DoneAction::freeNode};
    synth.rebuildGraph();
    // Indexes 0 and 2 both carry freeNode, and the one built later replaces the earlier one as the
    // probe.
    EXPECT_EQ(synth.autoFreeProbe(), std::shared_ptr<DoneActionWatchable>(synth.made[2]));
    synth.actions = {DoneAction::nothing};
    synth.rebuildGraph();  // a rebuild keeps the probe it had
    // This build also cleared made, so a probe that is still there is kept alive by something
    // other than the test's own list.
    EXPECT_NE(synth.autoFreeProbe(), nullptr);
    // Between builds there is no current synthesizer for a new generator to register with.
    EXPECT_EQ(buildingSynthesizer(), nullptr);
}

TEST(SynthesizerBaseTest, WritersMadeInTheHookArePulledAndOnesMadeOutsideNever) {
    EngineRig rig;
    rig.engine->start();
    auto stray = Out::Audio::make(6, 1.0);  // outside any build
    auto tone = std::make_shared<TestTone>(5, 0.25);
    rig.engine->add(tone);
    rig.driver->step(2);
    EXPECT_EQ(rig.bus(5), std::vector<float>(512, 0.25f));
    // The stray writer carries 1.0, so silence here shows that constructing a writer is not
    // enough: it has to be made during a build to become a root.
    EXPECT_EQ(rig.bus(6), std::vector<float>(512, 0.0f));
    ASSERT_EQ(tone->outputGenerators().size(), 1u);
    rig.drainFreesAndStop();
}

TEST(ClosureSynthesizerTest, WritesItsConstantAndARebuildCallsTheClosureAgain) {
    EngineRig rig;
    rig.engine->start();
    int calls = 0;
    auto synth = std::make_shared<ClosureSynthesizer>(ValidBus(7), [&] {
        ++calls;
        // The call count is part of the value, so the bus tells which build is heard: 0.125 after
        // the first and 0.25 after the second.
        return ValidGeneratorInput(0.125 * calls);
    });
    rig.engine->add(synth);
    rig.driver->step(1);
    EXPECT_EQ(rig.bus(7), std::vector<float>(512, 0.125f));
    // Removed and added again before the next block: the render takes the old
    // node out, installs the new graph, and pulls only that.
    rig.engine->remove(synth);
    rig.engine->add(synth);
    rig.driver->step(1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(rig.bus(7), std::vector<float>(512, 0.25f));
    EXPECT_THROW(synth->release(*rig.engine), SynthesizerError);
    rig.drainFreesAndStop();
}

class UITone : public SynthesizerBase {
public:
    UIParam _gain{this, "_gain", 0.5};
    void build() override { output(0, _gain.node()); }
};

TEST(SynthesizerBaseTest, AParameterWriteRampsOverTheNextSegmentAndNotifiesOnce) {
    EngineRig rig;
    rig.engine->start();
    auto tone = std::make_shared<UITone>();
    int notifications = 0;
    // Subscribing before the add means that a notification caused by building or adding would be
    // counted as well.
    auto subscription = tone->_gain.node()->subscribe([&](const double&) { ++notifications; });
    rig.engine->add(tone);
    rig.driver->step(1);
    EXPECT_EQ(rig.bus(0), std::vector<float>(512, 0.5f));
    tone->updateParameter("gain", 1.0);
    rig.driver->step(1);
    const std::vector<float> ramp = rig.bus(0);
    // The first sample is already one step past the old value, 0.5 + 0.5/512 = 0.5009765625, and
    // the last is 0.5 + 512 * 0.5/512, exactly 1.0.
    EXPECT_FLOAT_EQ(ramp.front(), static_cast<float>(0.5 + 0.5 / 512));
    EXPECT_EQ(ramp.back(), 1.0f);
    rig.driver->step(1);
    EXPECT_EQ(rig.bus(0), std::vector<float>(512, 1.0f));
    // Pumping before the count lets any posted notification arrive, so a duplicate would show up.
    rig.main.pump();
    EXPECT_EQ(notifications, 1);
    rig.drainFreesAndStop();
}

class MultiInput : public SynthesizerBase {
public:
    std::shared_ptr<GeneratorArray> read;
    void build() override {
        // Buses 10, 11 and 12 become channels 0, 1 and 2, which go out on buses 20, 21 and 22.
        read = input(10, 3);
        output(20, read);
    }
};

TEST(SynthesizerBaseTest, AMultichannelInputReadsConsecutiveBuses) {
    EngineRig rig;
    rig.engine->start();
    auto source = std::make_shared<ConstantWriter>(11, 0.75f);
    auto synth = std::make_shared<MultiInput>();
    rig.engine->add(synth);
    rig.engine->add(source);  // at the head: writes before the reader reads
    rig.driver->step(1);
    EXPECT_EQ(synth->read->outputChannelCount(), 3);
    // The source writes bus 11 alone, so its 0.75 comes out on bus 21 while bus 20, fed from bus
    // 10, stays at zero.
    EXPECT_EQ(rig.bus(20), std::vector<float>(512, 0.0f));
    EXPECT_EQ(rig.bus(21), std::vector<float>(512, 0.75f));
    rig.drainFreesAndStop();
}

}  // namespace
}  // namespace fuzzmoor::test
