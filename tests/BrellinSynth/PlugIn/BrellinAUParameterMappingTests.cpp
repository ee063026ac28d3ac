/*
 * Checks how a synth's parameters become the host's parameter tree and how values pass between the
 * two. Discovery lists the parameters in order, and the tree gives each one an address, a name and
 * a range, taken from metadata or from defaults. Installing the callbacks then ties the tree to
 * the synth's nodes, so it has to follow the build and come before any write through the tree.
 * After that the node holds the value and the tree only passes it on.
 */
#include "BrellinSynth/PlugIn/BrellinAUParameterMapping.h"

#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/LiveParam.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/GermanLocale.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>

namespace fuzzmoor::test {
namespace {

using brellin::BrellinAUParameterInfo;
namespace Mapping = brellin::BrellinAUParameterMapping;

// Parameters are declared with a leading underscore, which the names shown to the host drop.
class GainBase : public brellin::SynthesizerBase {
public:
    brellin::LiveParam _gain{this, "_gain", 0.5};
};

/// A plain member between the base's parameter and its own.
class FilterSynth final : public GainBase {
public:
    // Must not be listed or take up an address.
    double plain = 3.0;
    brellin::UIParam _cutoff{this, "_cutoff", 3.0};
    brellin::LiveParam _q{this, "_q", 0.7};
};

// Gives an empty tree, even when metadata is supplied.
class NoParameters final : public brellin::SynthesizerBase {};

// An address is the place in the list: gain from the base is 0, then cutoff 1 and q 2. Adding a
// parameter to a base class would therefore shift the addresses of everything after it.
TEST(BrellinAUParameterMappingTest, AddressesFollowTheBaseFirstOrder) {
    const FilterSynth synth;
    const auto entries = Mapping::discoverLiveParameters(synth);
    ASSERT_EQ(entries.size(), 3u);
    const std::vector<std::string> names{"gain", "cutoff", "q"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].name, names[i]);
        EXPECT_EQ(entries[i].address, i);
    }
    // The entry refers to the synth's own node, not to a copy.
    EXPECT_EQ(entries[1].node, synth._cutoff.node().get());

    const auto built = Mapping::buildParameterTree(synth, {});
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(built.tree->parameterWithAddress(i)->identifier(), names[i]);
    EXPECT_EQ(built.tree->parameterWithAddress(3), nullptr);
    EXPECT_TRUE(Mapping::buildParameterTree(NoParameters{}, {{"gain", {}}}).tree->children().empty());
}

TEST(BrellinAUParameterMappingTest, InfoOrDefaultsGiveRangeUnitFlagsAndTheClampedValue) {
    const FilterSynth synth;
    // Gain has no record here and falls back to the defaults. The record for "volume" matches no
    // parameter and must not create one.
    const std::map<std::string, BrellinAUParameterInfo> metadata{
        {"cutoff", {0.0f, 1.0f, 8, std::nullopt, 0x40000000u}},
        {"q", {0.9f, 2.0f, 0, "Resonance", 0}},
        {"volume", {0.0f, 1.0f}}};
    const auto built = Mapping::buildParameterTree(synth, metadata);
    ASSERT_EQ(built.tree->children().size(), 3u);
    const auto& gain = *built.tree->parameterWithAddress(0);
    EXPECT_EQ(gain.minValue(), -1e10f);
    EXPECT_EQ(gain.maxValue(), 1e10f);
    EXPECT_EQ(gain.unit(), 0u);
    EXPECT_EQ(gain.flags(), 0xC2000000u);
    EXPECT_EQ(gain.displayName(), "gain");
    const auto& cutoff = *built.tree->parameterWithAddress(1);
    EXPECT_EQ(cutoff.displayName(), "cutoff");  // no display name: the entry's
    EXPECT_EQ(cutoff.unit(), 8u);
    EXPECT_EQ(cutoff.flags(), 0x40000000u);
    EXPECT_EQ(cutoff.value(), 1.0f);  // 3.0 shown clamped
    // Clamping affects only what the host sees; building the tree leaves the synth's value alone.
    EXPECT_EQ(synth._cutoff.node()->value(), 3.0);
    const auto& q = *built.tree->parameterWithAddress(2);
    EXPECT_EQ(q.displayName(), "Resonance");
    EXPECT_EQ(q.value(), 0.9f);  // 0.7 below the minimum
    EXPECT_EQ(built.nodes.size(), 3u);
}

// The check has no tolerance: a maximum of -1e-30 under a minimum of 0 is refused. Since the
// record cannot be made, building a tree never meets such a range.
TEST(BrellinAUParameterInfoTest, AnInvertedRangeIsRefusedWhenTheRecordIsMade) {
    EXPECT_NO_THROW(BrellinAUParameterInfo(-1.0f, 1.0f));
    EXPECT_NO_THROW(BrellinAUParameterInfo(0.5f, 0.5f));  // one value is a range
    EXPECT_THROW(BrellinAUParameterInfo(1.0f, 0.0f), std::invalid_argument);
    EXPECT_THROW(BrellinAUParameterInfo(0.0f, -1e-30f, 8, "Cutoff", 1), std::invalid_argument);
}

TEST(BrellinAUParameterMappingTest, HostWritesReachTheNodeAndReadsSeeItLive) {
    DrainedMainExecutor main;
    FilterSynth synth;
    auto built = Mapping::buildParameterTree(synth, {});
    brellin::installParameterCallbacks(*built.tree, built.nodes);
    auto& cutoff = *built.tree->parameterWithAddress(1);
    cutoff.setValue(0.25f);
    // 0.25 is exact as a float, so the double in the node can be compared directly.
    EXPECT_EQ(synth._cutoff.node()->value(), 0.25);
    // Writes past the tree, to show that the host's next read comes from the node and not from a
    // stored copy.
    synth._cutoff.node()->writeAtomicValue(0.75);
    EXPECT_EQ(cutoff.value(), 0.75f);

    // Values that are not finite never reach the node; huge finite ones do.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()}) {
        cutoff.setValue(bad);
        EXPECT_EQ(synth._cutoff.node()->value(), 0.75) << bad;
        EXPECT_EQ(cutoff.value(), 0.75f) << bad;
    }
    // The value lies far outside the default range of plus or minus 1e10 and still arrives
    // unclamped. The cast is needed because 1e30 as a double differs from the float.
    cutoff.setValue(1e30f);
    EXPECT_EQ(synth._cutoff.node()->value(), static_cast<double>(1e30f));

    // A live parameter's write is one atomic store: fine on a render thread.
    auto& q = *built.tree->parameterWithAddress(2);
    {
        const AllocationGuard guard;
        const AllocationGuard::Pause spawning;  // only the render thread counts
        std::thread render([&] {
            const AllocationGuard::ThreadScope guarded;
            q.setValue(0.125f);
            EXPECT_EQ(q.value(), 0.125f);
        });
        render.join();
    }
    EXPECT_EQ(synth._q.value(), 0.125);
}

// Called without a value, string() shows the current one. The third decimal is rounded, so
// -1234.5678 ends in .568, and thousands are not grouped.
TEST(BrellinAUParameterMappingTest, ValuesReadAsTextWithThreeDecimalsWhateverTheLocale) {
    FilterSynth synth;
    synth._gain.set(0.5);
    auto built = Mapping::buildParameterTree(synth, {});
    brellin::installParameterCallbacks(*built.tree, built.nodes);
    const auto& gain = *built.tree->parameterWithAddress(0);
    EXPECT_EQ(gain.string(), "0.500");
    EXPECT_EQ(gain.string(0.5f), "0.500");
    EXPECT_EQ(gain.string(-1234.5678f), "-1234.568");
    const GermanLocale german;
    // Without this the lines below would pass even if the German decimal comma had never been in
    // force.
    ASSERT_TRUE(german.active());
    EXPECT_EQ(gain.string(), "0.500");
    EXPECT_EQ(gain.string(0.5f), "0.500");
}

// Names the synth does not have are skipped, and parameters not named in the saved values keep
// what they had. A value that is not a number is ignored as well, so damaged state cannot put it
// into the graph.
TEST(BrellinAUParameterMappingTest, RestoreScalarsTouchesOnlyNamedFiniteEntries) {
    DrainedMainExecutor main;
    FilterSynth synth;
    auto built = Mapping::buildParameterTree(synth, {});
    brellin::installParameterCallbacks(*built.tree, built.nodes);
    brellin::restoreScalars(synth, *built.tree, {{"cutoff", 0.3f}, {"volume", 0.9f}});
    EXPECT_EQ(synth._cutoff.node()->value(), static_cast<double>(0.3f));
    EXPECT_EQ(built.tree->parameterWithAddress(1)->value(), 0.3f);
    EXPECT_EQ(synth._gain.value(), 0.5);
    EXPECT_EQ(synth._q.value(), 0.7);

    brellin::restoreScalars(synth, *built.tree, {{"q", std::numeric_limits<float>::quiet_NaN()}});
    EXPECT_EQ(synth._q.value(), 0.7);
}

}  // namespace
}  // namespace fuzzmoor::test
