// The whole path at the application configuration: the live input on bus 2
// reaches both outputs through nested groups and a parallel group of branches,
// while additions, removals and a group free split the blocks; the render
// thread and the pool workers never allocate, and everything removed dies off
// the render thread. The same churn runs over two kinds of synthesizer: ones
// whose graphs are real generators (bus readers, channel selection, selection
// and summing with mul/add, bus writers) and ones that copy buses by hand, so
// a fault shows whether it lies in the generators or in the tree.
#include "BrellinSynth/Graph/ConstantGeneratorInput.h"
#include "BrellinSynth/Graph/Generator.h"
#include "BrellinSynth/Generators/Bus/In.h"
#include "BrellinSynth/Generators/Bus/Out.h"
#include "BrellinSynth/Generators/Bus/ReplaceOut.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "BrellinSynth/Generators/Routing/Select.h"
#include "BrellinSynth/Generators/Routing/SumChannels.h"
#include "Platform/SerialQueue.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

/// A synthesizer whose graph is a list of root generators, pulled in order
/// every segment, as a built synthesizer pulls its bus writers. The pull
/// watches the thread it runs on, so branches on pool workers are checked too.
class GraphSynth : public Synthesizer, public DestructorProbe {
public:
    GraphSynth(std::vector<std::shared_ptr<Generator>> roots, std::shared_ptr<DeathRecord> deaths, int tag)
        : DestructorProbe(std::move(deaths), tag), _roots(std::move(roots)) {}

    void evaluate(const SynthGraph& graph, int count) override {
        AllocationGuard::ThreadScope watched;
        for (const auto& root : _roots) root->calculatedSamples(graph, count);
    }

private:
    std::vector<std::shared_ptr<Generator>> _roots;
};

constexpr int inputBus = 2;

using Roots = std::vector<std::shared_ptr<Generator>>;

Roots direct(int out, double gain) {
    auto in = std::make_shared<In::Audio>(ValidBus(std::int64_t{inputBus}));
    return {Out::Audio::make(std::int64_t{out}, std::make_shared<SumChannels::Audio>(in, gain))};
}

Roots selectedChannel(int out, double gain) {
    // Buses 2 and 3 read as two channels; bus 3 carries nothing, so only
    // channel 0 is the input.
    auto pair = std::make_shared<In::Audio>(ValidBus(AudioBus{inputBus, 2}));
    auto left = std::make_shared<ChannelSelect::Audio>(pair, 0);
    return {Out::Audio::make(std::int64_t{out}, std::make_shared<SumChannels::Audio>(left, gain, 0.0))};
}

Roots selectedInput(int out, double gain) {
    auto in = std::make_shared<In::Audio>(ValidBus(std::int64_t{inputBus}));
    std::vector<ValidGeneratorInput> choices{0.25, in, 7.0};
    return {Out::Audio::make(std::int64_t{out}, std::make_shared<Select::Audio>(1.6, std::move(choices), gain))};
}

Roots replacedNoise(int out, double gain) {
    // A writer of a constant pulled first, then a replacing writer: only the
    // replacement is left on the bus.
    auto in = std::make_shared<In::Audio>(ValidBus(std::int64_t{inputBus}));
    auto noise = Out::Audio::make(std::int64_t{out}, std::make_shared<ConstantGeneratorInput>(5.0));
    auto replacement = ReplaceOut::Audio::make(std::int64_t{out}, std::make_shared<SumChannels::Audio>(in, gain));
    return {noise, replacement};
}

/// Copies the input bus, times its gain, into one output bus, watching the
/// thread it runs on as GraphSynth does.
class GuardedCopier : public BusCopier {
public:
    GuardedCopier(int to, double gain, std::shared_ptr<DeathRecord> deaths, int tag)
        : BusCopier(inputBus, to, 1, static_cast<float>(gain), std::move(deaths), tag) {}
    void evaluate(const SynthGraph& graph, int count) override {
        AllocationGuard::ThreadScope watched;  // pool workers included
        BusCopier::evaluate(graph, count);
    }
};

/// How a row makes its synthesizers: the patch from the input bus to an output
/// bus scaled by `gain`, and the short-lived writer of 1 the churn adds.
struct Synths {
    std::function<std::shared_ptr<Synthesizer>(int outputBus, double gain, std::shared_ptr<DeathRecord>, int tag)>
        patch;
    std::function<std::shared_ptr<Synthesizer>(int bus, std::shared_ptr<DeathRecord>, int tag)> writer;
};

/// Synthesizers whose graphs are real generators, patched along `route`.
Synths generators(Roots (*route)(int out, double gain)) {
    return {[route](int out, double gain, std::shared_ptr<DeathRecord> deaths, int tag) {
                return std::make_shared<GraphSynth>(route(out, gain), std::move(deaths), tag);
            },
            [](int bus, std::shared_ptr<DeathRecord> deaths, int tag) {
                return std::make_shared<GraphSynth>(Roots{Out::Audio::make(std::int64_t{bus}, 1.0)}, std::move(deaths),
                                                    tag);
            }};
}

/// Synthesizers that write the buses by hand: no generator involved.
Synths copiers() {
    return {[](int out, double gain, std::shared_ptr<DeathRecord> deaths, int tag) {
                return std::make_shared<GuardedCopier>(out, gain, std::move(deaths), tag);
            },
            [](int bus, std::shared_ptr<DeathRecord> deaths, int tag) {
                return std::make_shared<ConstantWriter>(bus, 1.0f, std::move(deaths), tag);
            }};
}

struct ChurnCase {
    const char* name;
    Synths synths;
    double gain;
    int branches;
};

void PrintTo(const ChurnCase& c, std::ostream* os) { *os << c.name; }

class ChurningTree : public testing::TestWithParam<ChurnCase> {};

TEST_P(ChurningTree, InputReachesBothOutputsWhileTheTreeChanges) {
    const ChurnCase& c = GetParam();
    auto deaths = std::make_shared<DeathRecord>();
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();

    // Left output: a patch two groups deep. Right output: a parallel group
    // whose branches each bring gain / branches. Inside a branch a replacing
    // writer reaches only the branch's own bus, so the replaced route is
    // summed there like any other.
    auto outer = std::make_shared<ProbedGroup>(deaths, 100);
    auto inner = std::make_shared<ProbedGroup>(deaths, 101);
    auto left = c.synths.patch(0, c.gain, deaths, 1);
    auto parallel = std::make_shared<ParallelGroup>(engine, "right");
    for (int b = 0; b < c.branches; ++b) parallel->add(c.synths.patch(1, c.gain / c.branches, deaths, 10 + b));
    engine.add(outer);
    engine.add(inner, NodePosition::tail(outer));
    engine.add(left, NodePosition::head(inner));
    engine.add(parallel, NodePosition::after(outer));

    std::vector<float> input(512);
    for (int k = 0; k < 512; ++k) input[k] = static_cast<float>((k * 7) % 23) / 11.0f - 1.0f;

    // Every block adds a short-lived writer on a free bus mid-block and
    // removes the previous one later in the block; once, a whole group with a
    // synthesizer inside is freed.
    constexpr int blocks = 12;
    std::vector<std::shared_ptr<Synthesizer>> transient;
    rig.driver->setGuardRenderThread(true);
    for (int block = 0; block < blocks; ++block) {
        auto extra = c.synths.writer(40, deaths, 1000 + block);
        engine.schedule(extra, engine.currentTime() + 41 * (block % 7));
        if (!transient.empty()) engine.remove(transient.back(), engine.currentTime() + 300);
        transient.push_back(extra);
        if (block == 6) {
            auto doomed = std::make_shared<ProbedGroup>(deaths, 200);
            engine.add(doomed);
            engine.add(c.synths.writer(41, deaths, 201), NodePosition::head(doomed));
            rig.driver->step(1, {input});
            doomed->free(engine);
        }
        {
            AllocationGuard guard;
            AllocationGuard::Pause self;  // the test thread's own bookkeeping
            rig.driver->step(1, {input});
        }
        const auto out0 = rig.bus(0);
        const auto out1 = rig.bus(1);
        for (int k = 0; k < 512; ++k) {
            const float expected = static_cast<float>(c.gain * static_cast<double>(input[k]));
            ASSERT_FLOAT_EQ(out0[k], expected) << "block " << block << " frame " << k;
            ASSERT_NEAR(out1[k], expected, 1e-6) << "block " << block << " frame " << k;
        }
    }
    rig.driver->setGuardRenderThread(false);

    // Tear it all down.
    engine.remove(outer);
    engine.remove(parallel);
    for (auto& t : transient) engine.remove(t);
    rig.driver->step(1, {input});
    EXPECT_EQ(rig.bus(0), std::vector<float>(512, 0.0f));
    EXPECT_EQ(rig.bus(1), std::vector<float>(512, 0.0f));
    EXPECT_EQ(engine.synthesizerCount(), 0);
    EXPECT_EQ(engine.groupCount(), 0);

    const std::thread::id renderThread = rig.driver->renderThreadId();
    outer.reset(), inner.reset(), left.reset(), parallel.reset(), transient.clear();
    rig.drainFreesAndStop();
    // One writer per block, the two groups and the left patch, the freed
    // group and its writer, and the branches.
    expectDeathsOffTheRenderThread(*deaths, renderThread, blocks + 3u + 2u + static_cast<std::size_t>(c.branches));
}

INSTANTIATE_TEST_SUITE_P(
    Synthesizers, ChurningTree,
    testing::Values(ChurnCase{"GeneratorsDirectUnity", generators(direct), 1.0, 3},
                    ChurnCase{"GeneratorsSelectedChannelHalf", generators(selectedChannel), 0.5, 3},
                    ChurnCase{"GeneratorsSelectedInputInverted", generators(selectedInput), -2.0, 3},
                    ChurnCase{"GeneratorsReplacedNoise", generators(replacedNoise), 0.75, 3},
                    ChurnCase{"GeneratorsOneBranch", generators(direct), 1.0, 1},
                    ChurnCase{"CopiersUnity", copiers(), 1.0, 3},
                    ChurnCase{"CopiersHalf", copiers(), 0.5, 3},
                    ChurnCase{"CopiersInverted", copiers(), -2.0, 3},
                    ChurnCase{"CopiersOneBranch", copiers(), 1.0, 1}),
    [](const testing::TestParamInfo<ChurnCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fuzzmoor::test
