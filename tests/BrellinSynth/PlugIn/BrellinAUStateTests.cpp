// A plug-in unit's saved state and presets: the full state round trip byte
// for byte and sample for sample, the rules of a restore, factory presets,
// the registry of saveable source types, and hostile state from outside.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/PlugIn/ParameterTree.h"
#include "BrellinSynth/PlugIn/Status.h"
#include "Platform/Json.h"
#include "tests/BrellinSynth/PlugIn/UnitTestKit.h"
#include "tests/support/DrainedMainExecutor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <string>

namespace fuzzmoor::test {
namespace {

using brellin::BrellinAudioUnit;
namespace plugin = brellin::plugin;
using platform::JsonValue;

// Scans the tree's children in order and throws std::out_of_range on a name the tree lacks, so a
// misspelt name fails the test with that name instead of going through a null pointer. The
// reference points at the tree's own parameter, so it must not be used once the unit is gone.
plugin::Parameter& parameterNamed(BrellinAudioUnit& unit, const std::string& name) {
    for (const auto& parameter : unit.parameterTree()->children())
        if (parameter->identifier() == name) return *parameter;
    throw std::out_of_range(name);
}

// The reference points into `state`, so the caller has to keep that value alive: either a named
// variable, or a temporary used up within the same full expression. A state without the inner key
// throws.
const JsonValue& innerOf(const JsonValue& state) {
    const JsonValue* inner = state.find(brellin::brellinAUFullStateKey);
    if (inner == nullptr) throw std::out_of_range("no inner dictionary");
    return *inner;
}

// Takes the result of a find() as it comes: null, for an absent key, gives an empty list. Keys
// keep the order of members(), so the comparisons in the tests check order as well as names.
std::vector<std::string> keysOf(const JsonValue* value) {
    std::vector<std::string> keys;
    if (value != nullptr)
        for (const auto& member : value->members()) keys.push_back(member.key);
    return keys;
}

// Null means either no source or a source of another type. The plain pointer owns nothing: it
// holds good while the parameter keeps that source, which a restore or a preset may replace.
const TestLfo* lfoOf(const brellin::LiveParam& param) {
    return dynamic_cast<const TestLfo*>(param.node()->source().get());
}

// The source registry is shared by the whole process, so the fixture registers the LFO type before
// each test and takes it out afterwards. Unregistered, a state naming testLfo would remove the
// source instead of making one.
struct StateTest : ::testing::Test {
    StateTest() { TestLfo::registerType(); }
    ~StateTest() override { brellin::BrellinAUPresetSourceRegistry::unregister(TestLfo::typeID); }

    std::shared_ptr<BrellinAudioUnit> allocatedUnit() {
        auto unit = makeToneUnit();
        // Format and frame maximum come before the allocation: the engine takes its sample rate
        // from the bus at that point, and the frame maximum is fixed while resources are
        // allocated.
        unit->outputBusses()[0].setFormat({48000.0, 2});
        unit->setMaximumFramesToRender(512);
        unit->allocateRenderResources();
        return unit;
    }

    // A member of the fixture, so it exists before a test body makes its first unit and outlives
    // the units local to that body.
    DrainedMainExecutor main;
};

/// A tone bank loaded by `host` from `registry`, at 48 kHz with at most 512
/// frames a call, allocated.
ToneBankUnit& hostedToneBank(TestPlugInHost& host, const plugin::ComponentRegistry& registry,
                             const plugin::ComponentDescription& description = toneBankDescription) {
    host.load(registry, description);
    host.setOutputFormat(0, {48000.0, 2});
    host.setMaximumFrames(512);
    host.allocate();
    // The cast to a reference throws std::bad_cast if the registry made another kind of unit. The
    // unit stays the host's, so the result must not be used after `host` is destroyed.
    return dynamic_cast<ToneBankUnit&>(host.unit());
}

// Host A is moved away from the defaults and saved; host B starts fresh and gets nothing but A's
// bytes. Equal bytes on a second save show that nothing was lost or reordered, and equal sound
// shows that the engine, not just the saved document, received the state.
TEST_F(StateTest, AFullStateRestoredIntoAFreshUnitSavesTheSameBytesAndPlaysTheSameSamples) {
    plugin::ComponentRegistry registry;
    registry.registerComponent(toneBankDescription, [](const plugin::ComponentDescription& description) {
        return std::make_shared<ToneBankUnit>(description);
    });
    TestPlugInHost hostA({.outputBusChannels = {2}, .maxFrames = 512});
    TestPlugInHost hostB({.outputBusChannels = {2}, .maxFrames = 512});
    ToneBankUnit& a = hostedToneBank(hostA, registry);
    ToneBankUnit& b = hostedToneBank(hostB, registry);
    // 0.25, 0.75, 0.125 and 5 are exact in binary, so they survive float, double and JSON
    // unchanged and the checks below can demand equality without a tolerance.
    parameterNamed(a, "gain").setValue(0.25f);
    parameterNamed(a, "brightness").setValue(0.75f);
    ASSERT_TRUE(a.bank()._vibrato.node()->setSource(std::make_shared<TestLfo>(5.0f, 0.125f), 0));
    const std::string saved = hostA.saveState();

    hostB.restoreState(saved);
    EXPECT_EQ(hostB.saveState(), saved);
    EXPECT_EQ(b.bank()._gain.value(), 0.25);
    EXPECT_EQ(b.bank()._brightness.value(), 0.75);
    ASSERT_NE(lfoOf(b.bank()._vibrato), nullptr);
    EXPECT_EQ(lfoOf(b.bank()._vibrato)->lfoRate(), 5.0f);
    EXPECT_EQ(lfoOf(b.bank()._vibrato)->lfoDepth(), 0.125f);

    // Kept in a named variable because `inner` refers into it.
    const JsonValue state = platform::parseJson(saved);
    const JsonValue& inner = innerOf(state);
    // A parameter with a source still saves its scalar: vibrato appears here as well as under
    // sources and sourceTypes, while gain and brightness, which have no source, appear here alone.
    EXPECT_EQ(keysOf(inner.find("scalars")), (std::vector<std::string>{"brightness", "gain", "vibrato"}));
    EXPECT_EQ(keysOf(inner.find("sources")), std::vector<std::string>{"vibrato"});
    EXPECT_EQ(keysOf(inner.find("sourceTypes")), std::vector<std::string>{"vibrato"});
    EXPECT_EQ(*inner.find("sourceTypes")->find("vibrato"), JsonValue("testLfo"));
    EXPECT_NE(state.find("type"), nullptr) << "the base's own keys travel too";

    // The same events in the same call sizes: the same samples.
    std::mt19937 random(11);
    std::uniform_int_distribution<std::uint32_t> size(1, 512);
    std::vector<std::uint32_t> calls(200);
    // Call sizes average about 256 frames, so 200 calls make roughly 51,000 frames, a little over
    // a second at 48 kHz. The list is drawn once and used for both hosts, so block boundaries fall
    // alike.
    for (auto& call : calls) call = size(random);
    for (TestPlugInHost* host : {&hostA, &hostB}) {
        // Note-ons for a C major chord. Two of them share offset 3 and the third comes at 40, so
        // both hosts must also treat simultaneous and later events alike.
        host->setNextEvents({{3, {0x90, 60, 127}}, {3, {0x90, 64, 127}}, {40, {0x90, 67, 127}}});
        host->renderUnit(calls);
    }
    // Must come first: the std::equal below takes no end for its second range and would read past
    // a shorter recording of B.
    ASSERT_EQ(hostA.recording(0, 0).size(), hostB.recording(0, 0).size());
    // Comparing bit patterns is stricter than float ==, which takes 0 and -0 as equal; it also
    // lets two identical NaNs match.
    EXPECT_TRUE(std::equal(hostA.recording(0, 0).begin(), hostA.recording(0, 0).end(), hostB.recording(0, 0).begin(),
                           [](float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); }));
    // Two silent recordings would be equal too, so the comparison counts for something only if the
    // chord is heard.
    const auto peak = std::max_element(hostA.recording(0, 0).begin(), hostA.recording(0, 0).end());
    EXPECT_GT(*peak, 0.1f) << "the chord sounds";
}

/// The synthesizer's state before each case: gain 0.5, the LFO on vibrato.
struct RestoreCase {
    const char* what;
    const char* inner;  // the inner dictionary's JSON
    // Expected values after the restore. Where a case expects 0.5 for gain or 0 for frequency, the
    // document left the synthesizer's starting value alone.
    float gain;
    float frequency;
    // True covers both an LFO kept from the setup and one made by the restore; a case expects
    // false where the document names a type for vibrato that yields no source.
    bool vibratoHasSource;
};

TEST_F(StateTest, ARestoreAppliesWhatItCanReadAndSkipsTheRest) {
    // Scalars fail at two levels. A member that is no number drops the whole set: with "loud" for
    // frequency, the readable gain of 0.25 is dropped too and stays 0.5. A number too large for a
    // float drops only itself: 1e39 is past the float maximum of about 3.4e38, so gain stays 0.5
    // while frequency still becomes 220. Sources differ again: with no type given the old LFO
    // stays, but a type that cannot be made removes it.
    const RestoreCase cases[] = {
        {"an unregistered source type removes that source; the scalars apply",
         R"({"scalars": {"gain": 0.25, "frequency": 300}, "sources": {"vibrato": {"rate": 1}},
             "sourceTypes": {"vibrato": "nobody"}})", 0.25f, 300.0f, false},
        {"scalars with a string member are skipped whole; the sources apply",
         R"({"scalars": {"gain": 0.25, "frequency": "loud"}, "sources": {"vibrato": {"rate": 2, "depth": 0.5}},
             "sourceTypes": {"vibrato": "testLfo"}})", 0.5f, 0.0f, true},
        {"unknown names are ignored", R"({"scalars": {"volume": 0.25, "gain": 0.125}})", 0.125f, 0.0f, true},
        {"a scalar beyond the float range is skipped, the others apply",
         R"({"scalars": {"gain": 1e39, "frequency": 220}})", 0.5f, 220.0f, true},
        {"sources without their types apply no source", R"({"scalars": {"gain": 0.25}, "sources": {"vibrato": {"rate": 2, "depth": 0.5}}})",
         0.25f, 0.0f, true},
        {"a source setting beyond the float range makes no source",
         R"({"sources": {"vibrato": {"rate": 1e39, "depth": 0.5}}, "sourceTypes": {"vibrato": "testLfo"}})", 0.5f, 0.0f,
         false},
        {"a declining factory removes the source",
         R"({"sources": {"vibrato": {"rate": 2}}, "sourceTypes": {"vibrato": "testLfo"}})", 0.5f, 0.0f, false},
        {"an inner value that is no dictionary is only base state", R"([1, 2])", 0.5f, 0.0f, true},
    };
    for (const RestoreCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto unit = makeToneUnit();
        // Each case gets a fresh unit with its own LFO, so no case sees what another left behind.
        // No render resources are allocated, so the restore has to work without an engine.
        ASSERT_TRUE(toneOf(*unit)._vibrato.node()->setSource(std::make_shared<TestLfo>(5.0f, 0.125f), 0));
        // The inner text is spliced in as raw JSON, which lets a case put something other than a
        // dictionary there, such as [1, 2]. The host key lies outside it and has to survive in
        // every case.
        const std::string document = std::string(R"({"host": [1, "x"], "brellin.parameterValues": )") + c.inner + "}";
        unit->setFullStateData(document);
        // The synthesizer's node and the host's parameter are checked separately, since a restore
        // has to reach both.
        EXPECT_EQ(toneOf(*unit)._gain.node()->value(), c.gain);
        EXPECT_EQ(parameterNamed(*unit, "gain").value(), c.gain);
        EXPECT_EQ(toneOf(*unit)._frequency.node()->value(), c.frequency);
        EXPECT_EQ(lfoOf(toneOf(*unit)._vibrato) != nullptr, c.vibratoHasSource);
        EXPECT_EQ(*unit->fullState().find("host"), platform::parseJson(R"([1, "x"])")) << "the host's keys are kept";
    }
}

TEST_F(StateTest, AStateWithoutSourcesHoldsOnlyScalarsAndNoStateRestoresTheDescriptionsKeys) {
    auto unit = makeToneUnit();
    const JsonValue state = unit->fullState();
    // With no source set, the sources and sourceTypes keys are left out altogether rather than
    // saved empty.
    EXPECT_EQ(keysOf(&innerOf(state)), std::vector<std::string>{"scalars"});
    EXPECT_EQ(innerOf(state).find("scalars")->size(), 4u);
    EXPECT_EQ(keysOf(&state), (std::vector<std::string>{"brellin.parameterValues", "manufacturer", "subtype", "type"}));

    // A restored document replaces the base keys: type, subtype and manufacturer are gone from the
    // next save. The inner dictionary is back although this document has none, because a save
    // writes it from the current parameters.
    unit->setFullStateData(R"({"mine": true})");
    const JsonValue mine = unit->fullState();
    EXPECT_EQ(keysOf(&mine), (std::vector<std::string>{"brellin.parameterValues", "mine"}));
    unit->setFullState(std::nullopt);
    EXPECT_EQ(unit->fullState(), state);
}

TEST_F(StateTest, SourcesAreSetOnLiveParametersOnly) {
    auto unit = makeToneUnit();
    // Both entries name a registered type with complete settings, so the kind of parameter alone
    // decides: vibrato takes its source, brightness does not.
    unit->setFullStateData(R"({"brellin.parameterValues": {
        "sources": {"brightness": {"rate": 2, "depth": 0.5}, "vibrato": {"rate": 3, "depth": 0.25}},
        "sourceTypes": {"brightness": "testLfo", "vibrato": "testLfo"}}})");
    EXPECT_EQ(toneOf(*unit)._brightness.node()->source(), nullptr);
    ASSERT_NE(lfoOf(toneOf(*unit)._vibrato), nullptr);
    EXPECT_EQ(lfoOf(toneOf(*unit)._vibrato)->lfoRate(), 3.0f);
    // The refused entry is not carried along either: a save lists sources from the parameters, not
    // from the document last restored.
    EXPECT_EQ(keysOf(innerOf(unit->fullState()).find("sources")), std::vector<std::string>{"vibrato"});
}

TEST_F(StateTest, UnreadableStateIsRefusedWithItsKindAndChangesNothing) {
    auto unit = makeToneUnit();
    // Moves gain off 0.5, the value in the refused documents below, so that one applied in part
    // would show.
    parameterNamed(*unit, "gain").setValue(0.25f);
    const std::string before = unit->fullStateData();
    // Each document breaks one rule. The first opens three braces and closes two. The nested one
    // has 17 balanced levels, so depth alone is its fault, and it reports tooDeep although its
    // outermost value is no dictionary. The padded one holds stateMaxBytes of filler plus 11 bytes
    // of JSON around it, which puts it just over the limit. The array around a valid state parses,
    // but must not be searched for the state inside.
    const struct {
        std::string bytes;
        plugin::StateError::Kind kind;
    } cases[] = {
        {R"({"brellin.parameterValues": {"scalars": {"gain": 0.5}})", plugin::StateError::Kind::malformed},
        {"", plugin::StateError::Kind::malformed},
        {R"({"a": 1, "a": 2})", plugin::StateError::Kind::malformed},
        {"[" + std::string(16, '[') + std::string(17, ']'), plugin::StateError::Kind::tooDeep},
        {R"({"pad": ")" + std::string(plugin::stateMaxBytes, 'x') + R"("})", plugin::StateError::Kind::tooLarge},
        {R"([{"brellin.parameterValues": {"scalars": {"gain": 0.5}}}])", plugin::StateError::Kind::notADictionary},
        {"0.5", plugin::StateError::Kind::notADictionary},
    };
    for (const auto& c : cases) {
        try {
            unit->setFullStateData(c.bytes);
            // Reached only when nothing was thrown. Cutting the text to 60 characters keeps the
            // padded document out of the test log.
            ADD_FAILURE() << c.bytes.substr(0, 60) << " was taken";
        } catch (const plugin::StateError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.bytes.substr(0, 60) << ": " << error.what();
        }
        // Comparing the whole saved state covers base keys, scalars and sources at once, after
        // each refusal and not just at the end.
        EXPECT_EQ(unit->fullStateData(), before);
    }
    try {
        unit->setFullStateData(R"({"a": tru})");
        ADD_FAILURE() << "taken";
    } catch (const plugin::StateError& error) {
        ASSERT_TRUE(error.byteOffset().has_value()) << error.what();
        // In {"a": tru} the value starts at byte 6, counting from 0. A parser may report the start
        // of the word or the place where it breaks off, so later offsets pass too.
        EXPECT_GE(*error.byteOffset(), 6u) << "at or past the broken value";
    }
}

struct ThreePresets final : ToneBankClass {
    // A preset's place in this list is its number for the host, so reordering the entries changes
    // what a stored number means. Soft has no source, Wobble carries a name no parameter has,
    // which must be skipped, and Plain names a source type that is not registered.
    std::vector<brellin::BrellinAUFactoryPreset> factoryPresetsForBrellin() const override {
        return {{"Soft", {{"gain", 0.25f}}, {}},
                {"Wobble", {{"gain", 0.125f}, {"nothing", 1.0f}}, {{"vibrato", {"testLfo", {{"rate", 4}, {"depth", 0.5f}}}}}},
                {"Plain", {{"gain", 1.0f}}, {{"vibrato", {"nobody", {}}}}}};
    }
};

TEST_F(StateTest, AFactoryPresetByNumberAppliesItsDefinition) {
    // A subtype one above the plain tone bank's gives this variant a description of its own.
    constexpr auto presetsDescription = [] {
        auto description = toneBankDescription;
        description.componentSubType += 1;
        return description;
    }();
    plugin::ComponentRegistry registry;
    registry.registerComponent(presetsDescription, [](const plugin::ComponentDescription& description) {
        return std::make_shared<ToneBankUnit>(description, std::make_shared<ThreePresets>());
    });
    TestPlugInHost host({.outputBusChannels = {2}, .maxFrames = 512});
    ToneBankUnit& unit = hostedToneBank(host, registry, presetsDescription);
    const std::vector<plugin::Preset> expected{{0, "Soft"}, {1, "Wobble"}, {2, "Plain"}};
    EXPECT_EQ(unit.factoryPresets(), expected);
    EXPECT_EQ(unit.currentPreset(), std::nullopt);

    // One note-on and no note-off, so the same A (440 Hz) sounds through both measurements and
    // only the preset can change its level.
    host.setNextEvents({{0, {0x90, 69, 127}}});
    // 100 calls of 480 frames are one second at 48 kHz. Measuring the last 24,000 frames leaves
    // the first half second for the onset.
    host.renderUnit(std::vector<std::uint32_t>(100, 480));
    const auto before = sineAmplitude(std::span<const float>(host.recording(0, 0)).last(24000));

    // Chosen while the note sounds and resources stay allocated, so the preset has to reach the
    // running engine.
    unit.setCurrentPreset(plugin::Preset{1, "Wobble"});
    EXPECT_EQ(unit.currentPreset(), (plugin::Preset{1, "Wobble"}));
    EXPECT_EQ(parameterNamed(unit, "gain").value(), 0.125f);
    ASSERT_NE(lfoOf(unit.bank()._vibrato), nullptr);
    EXPECT_EQ(lfoOf(unit.bank()._vibrato)->lfoRate(), 4.0f);
    EXPECT_EQ(lfoOf(unit.bank()._vibrato)->lfoDepth(), 0.5f);
    // The LFO bends the pitch, not the level: the level falls by the gain's ratio.
    host.renderUnit(std::vector<std::uint32_t>(100, 480));
    const auto after = sineAmplitude(std::span<const float>(host.recording(0, 0)).last(24000));
    // Gain goes from 0.5 to 0.125, a ratio of 0.25 or about -12.04 dB, and the measured change may
    // differ from that by 0.01 dB at most.
    EXPECT_NEAR(20.0 * std::log10(after / before), 20.0 * std::log10(0.25), 0.01);

    // Out-of-range numbers are only stored.
    for (const std::int64_t number : {3, -1}) {
        // 3 is one past the last index and -1 is below the first. Either one becomes the current
        // preset, yet gain stays at Wobble's 0.125.
        unit.setCurrentPreset(plugin::Preset{number, "User"});
        EXPECT_EQ(unit.currentPreset(), (plugin::Preset{number, "User"}));
        EXPECT_EQ(parameterNamed(unit, "gain").value(), 0.125f);
    }
    // Wobble's LFO is still on vibrato here, so the null check below shows a removal and not
    // merely a source that was never set.
    unit.setCurrentPreset(plugin::Preset{2, "Plain"});
    EXPECT_EQ(parameterNamed(unit, "gain").value(), 1.0f);
    EXPECT_EQ(unit.bank()._vibrato.node()->source(), nullptr) << "an unregistered slot removes the source";
}

/// Valid states covering what a restore reads: with and without sources,
/// base only, an empty inner dictionary, and every kind of JSON value where
/// a restore looks.
const char* const seedStates[] = {
    R"({"brellin.parameterValues": {"scalars": {"brightness": 0.75, "frequency": 440, "gain": 0.25, "vibrato": 0},
        "sources": {"vibrato": {"depth": 0.125, "rate": 5}}, "sourceTypes": {"vibrato": "testLfo"}}, "type": 1})",
    R"({"brellin.parameterValues": {"scalars": {"gain": 0.5, "frequency": 330}}})",
    R"({"host": {"window": [10, 20, 300, 400]}, "type": 1635085685})",
    R"({"brellin.parameterValues": {}})",
    R"({"brellin.parameterValues": {"scalars": {"gain": null, "vibrato": true}, "sources": [1, "a", {"b": 2}],
        "sourceTypes": {"vibrato": 7}}, "note": "\u00e9t\u00e9", "n": -1.5e-3})",
    R"({"brellin.parameterValues": {"scalars": {"gain": 1, "frequency": 18446744073709551615},
        "sources": {"vibrato": {"rate": -2, "depth": 9223372036854775807}}, "sourceTypes": {"vibrato": "testLfo"}}})",
};

// Makes one to three random edits on its own copy of the text. The result may be broken, still
// valid, or empty after a truncation; the caller has to cope with each. An edit that finds nothing
// to work on leaves the text as it is and still uses up its round.
std::string mutate(std::string text, std::mt19937& random) {
    // Gives an index from 0 to n - 1. The check for 0 is needed because n - 1 would wrap round to
    // the largest size_t.
    const auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // Values around the limits of float and double: 1e39 and 1e308 fit a double but not a float,
    // 3.4028235e38 is the float maximum, and 5e-324 is a double that becomes 0 as a float.
    static const char* const numbers[] = {"1e39", "1e308", "-1e308", "1e-45", "5e-324", "-0", "-1e30", "-1", "3.4028235e38", "0"};
    // Mostly names a restore looks for, so that a rename can produce duplicate keys or put a known
    // key at the wrong level.
    static const char* const keys[] = {"scalars", "sources", "sourceTypes", "brellin.parameterValues", "gain", "vibrato", "rate", "x"};
    const int rounds = 1 + static_cast<int>(pick(3));
    for (int round = 0; round < rounds && !text.empty(); ++round) {
        switch (pick(6)) {
        case 0:  // flip a byte's bits
            // Flipping the top bit of an ASCII character gives a byte of 0x80 or more, so broken
            // UTF-8 comes up as well.
            text[pick(text.size())] ^= static_cast<char>(1 << pick(8));
            break;
        case 1:  // truncate
            text.resize(pick(text.size()));
            break;
        case 2: {  // duplicate a span
            const std::size_t from = pick(text.size());
            // `from` lies inside the text, so at least one character remains; the span is 1 to 64
            // characters long and cannot run past the end.
            const std::size_t length = 1 + pick(std::min<std::size_t>(64, text.size() - from));
            text.insert(pick(text.size()), text.substr(from, length));
            break;
        }
        case 3: {  // replace a number
            const std::size_t at = text.find_first_of("0123456789", pick(text.size()));
            if (at == std::string::npos) break;
            // The run starts at a digit, so a minus sign before it stays. Replacing the 2 of -2 by
            // 1e39 gives -1e39, while replacing it by -1 gives --1, which is malformed.
            std::size_t end = at;
            while (end < text.size() && std::string_view("0123456789.eE+-").find(text[end]) != std::string_view::npos) ++end;
            text.replace(at, end - at, numbers[pick(std::size(numbers))]);
            break;
        }
        case 4: {  // rename a key
            const std::size_t open = text.find('"', pick(text.size()));
            // The npos check comes first because npos + 1 wraps to 0 and would search from the
            // start. The first quote found may be a closing one; then the text between two strings
            // is replaced, which usually breaks the document.
            const std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
            if (close == std::string::npos) break;
            text.replace(open + 1, close - open - 1, keys[pick(std::size(keys))]);
            break;
        }
        default: {  // deepen the nesting around a value
            const std::size_t colon = text.find(':', pick(text.size()));
            if (colon == std::string::npos) break;
            // Up to 20 extra levels, past the 17 that are refused as too deep, so both sides of
            // the limit are reached.
            const std::size_t depth = 1 + pick(20);
            std::size_t end = colon + 1;
            while (end < text.size() && text[end] != ',' && text[end] != '}') ++end;
            // The closing brackets go in first: inserting the opening ones earlier in the text
            // would shift `end` by `depth`.
            text.insert(end, std::string(depth, ']'));
            text.insert(colon + 1, std::string(depth, '['));
            break;
        }
        }
    }
    return text;
}

// A save writes the inner dictionary afresh from the parameters, so it need not match the
// document's; only the other keys can be compared. It works on a copy and is also used on
// documents without the inner key.
JsonValue withoutInner(JsonValue state) {
    state.remove(brellin::brellinAUFullStateKey);
    return state;
}

TEST_F(StateTest, HostileStateEitherAppliesOrIsRefusedWithNothingChanged) {
    // One unit goes through all rounds, so each document meets whatever state the earlier ones
    // left, not just the defaults.
    auto unit = allocatedUnit();
    std::mt19937 random(20261218);
    const std::vector<std::uint32_t> tenCalls(10, 64);
    int refused = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string bytes = mutate(seedStates[random() % std::size(seedStates)], random);
        // Taken anew in each round, because every document that applies moves the state a later
        // refusal has to preserve.
        const std::string before = unit->fullStateData();
        try {
            unit->setFullStateData(bytes);
            // Applied: the document is the base state, key for key.
            const JsonValue document = platform::parseJson(bytes);
            EXPECT_EQ(withoutInner(unit->fullState()), withoutInner(document)) << bytes;
        } catch (const plugin::StateError&) {
            ++refused;
            EXPECT_EQ(unit->fullStateData(), before) << bytes;
        }
        // A new host per round, so that its recording holds just the 640 frames rendered after
        // this document.
        TestPlugInHost host({.outputBusChannels = {2}, .maxFrames = 512});
        const auto statuses = renderUnit(unit->internalRenderBlock(), host, tenCalls);
        EXPECT_EQ(statuses, std::vector<std::int32_t>(10, plugin::Status::ok));
        const auto& out = host.recording(0, 0);
        if (!std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); })) {
            // Stops at the first bad document: the unit is shared, so later rounds would start
            // from its state and blur the cause.
            ADD_FAILURE() << "output not finite after " << bytes;
            break;
        }
        // Whatever was taken in has to be savable as readable JSON, which has no form for infinity
        // or NaN.
        EXPECT_NO_THROW(platform::parseJson(unit->fullStateData())) << bytes;
        if (HasFailure()) break;
    }
    // Both ways were taken many times.
    EXPECT_GT(refused, 2000);
    // The bounds are a tenth and nine tenths of the 20,000 rounds. Outside them the edits would be
    // too harsh or too mild to exercise both paths.
    EXPECT_LT(refused, 18000);
}

TEST(BrellinAUPresetSourceRegistryTest, MakesRegisteredTypesAndDeclinesTheRest) {
    namespace registry = brellin::BrellinAUPresetSourceRegistry;
    // This first factory accepts any settings; the registration of the same id two lines down has
    // to replace it. Made with empty settings, the first would give an LFO and the second gives
    // null, which tells them apart.
    registry::registerType({"zzLfo", [](const std::map<std::string, float>&) { return std::make_shared<TestLfo>(1.0f, 1.0f); }});
    registry::registerType({"zzEnv", [](const std::map<std::string, float>&) { return nullptr; }});
    registry::registerType({"zzLfo", &TestLfo::make});
    const auto ids = registry::registeredTypeIDs();
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "zzLfo"), 1);
    // zzEnv was registered after zzLfo and still comes first, so the order is by id and not by
    // registration.
    EXPECT_LT(std::find(ids.begin(), ids.end(), "zzEnv"), std::find(ids.begin(), ids.end(), "zzLfo"));

    EXPECT_EQ(registry::makeGenerator({"zzLfo", {}}), nullptr) << "the second registration declines empty settings";
    const auto made = registry::makeGenerator({"zzLfo", {{"rate", 2.0f}, {"depth", 0.5f}}});
    ASSERT_NE(dynamic_cast<TestLfo*>(made.get()), nullptr);
    EXPECT_EQ(registry::makeGenerator({"zzEnv", {}}), nullptr);
    // An unknown id gives the same null as a factory that declines, so a caller cannot tell the
    // two apart.
    EXPECT_EQ(registry::makeGenerator({"zzNobody", {}}), nullptr);

    // A factory may use the registry itself.
    registry::registerType({"zzAsking", [](const std::map<std::string, float>&) -> std::shared_ptr<brellin::Generator> {
                                // Calls back into the registry while makeGenerator is running,
                                // which would hang if a non-recursive lock were held around the
                                // factory call. The list holds at least the zz ids, so the factory
                                // returns an LFO.
                                return registry::registeredTypeIDs().empty() ? nullptr : std::make_shared<TestLfo>(1.0f, 1.0f);
                            }});
    EXPECT_NE(registry::makeGenerator({"zzAsking", {}}), nullptr);

    // This test has no fixture to clean up after it, and the registry outlives it. The zz prefix
    // lets the count below find leftovers without touching other types.
    for (const char* id : {"zzLfo", "zzEnv", "zzAsking"}) registry::unregister(id);
    const auto left = registry::registeredTypeIDs();
    EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& id) { return id.starts_with("zz"); }), 0);
}

}  // namespace
}  // namespace fuzzmoor::test
