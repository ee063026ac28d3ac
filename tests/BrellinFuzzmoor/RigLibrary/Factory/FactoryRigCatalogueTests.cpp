// The eighteen starter rigs as installed: their keys, names and identifiers,
// every pedal and control value of the seventeen board-built rigs, and the
// two-board state of the eighteenth with each value where its control is.
// Values are read back by the name each kind registers its live parameter
// under, from pedals rebuilt out of the installed records: a value that lands
// on the wrong control, or on none, shows.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigID.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"
#include "BrellinFuzzmoor/State/PedalCapture.h"
#include "BrellinSynth/Engine/Parameters/ParameterMember.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "tests/support/DrainedMainExecutor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

using Values = std::map<std::string, double>;

// The set member names just the values a rig fixes for this pedal. expectPedals fills in the
// kind's defaults for the rest, so a row with one value, such as Ring Modulator with its frequency
// of 180, still checks the pedal's other parameters.
struct PedalRow {
    std::string type;
    Values set;
};

/// The live parameters of a pedal by registered name.
Values parameterValues(const Pedal& pedal) {
    Values values;
    // Members that are not a UIParam are skipped, both for the rebuilt pedal and for the fresh one
    // it is compared with, so these tests say nothing about them. Names act as keys: if two
    // parameters shared one, the later value would replace the earlier.
    for (const brellin::ParameterMember* member : pedal.parameterMembers())
        if (const auto* parameter = dynamic_cast<const brellin::UIParam*>(member))
            values[member->registeredName()] = parameter->value();
    return values;
}

/// A fresh pedal of the record's kind with the record applied, having checked
/// that no value list is longer than the kind's list (a surplus would be dropped).
std::shared_ptr<Pedal> rebuilt(const PedalState& record) {
    // This makePedal takes the whole record, values included. PedalRegistry::makePedal, used in
    // expectPedals, takes just the kind's name and so gives the defaults to compare with.
    const std::shared_ptr<Pedal> pedal = makePedal(record);
    if (!pedal) {
        // ASSERT macros return void and cannot be used in a function that returns a pointer. The
        // failure is recorded here, and the null is stopped by the ASSERT_TRUE in expectPedals.
        ADD_FAILURE() << "no kind \"" << record.type << "\"";
        return nullptr;
    }
    const Pedal::ControlNodes& nodes = pedal->controlNodes();
    // A shorter list is accepted: the controls it does not reach are expected to keep their
    // defaults, which expectPedals checks. As EXPECTs, these checks report a list that is too long
    // and still return the pedal.
    EXPECT_LE(record.knobValues.size(), nodes.knobs.size());
    EXPECT_LE(record.switchValues.size(), nodes.switches.size());
    EXPECT_LE(record.sliderValues.size(), nodes.sliders.size());
    EXPECT_LE(record.selectorValues.size(), nodes.selectors.size());
    EXPECT_LE(record.advancedValues.size(), nodes.advancedKnobs.size());
    return pedal;
}

/// Each pedal of `records` is of the row's kind and holds the row's values,
/// and the kind's registry defaults for everything else.
void expectPedals(const std::vector<PedalState>& records, const std::vector<PedalRow>& rows) {
    // Both lists are indexed by p below, so unequal lengths end the check here. An ASSERT leaves
    // this helper only: the caller carries on with its next rig or board.
    ASSERT_EQ(records.size(), rows.size());
    for (std::size_t p = 0; p < rows.size(); ++p) {
        SCOPED_TRACE(rows[p].type);
        // Record p is held against row p and not searched for, so the order of the chain is tested
        // along with the kinds. With another kind the value comparison would mean nothing, hence
        // the stop.
        ASSERT_EQ(records[p].type, rows[p].type);
        const auto pedal = rebuilt(records[p]);
        ASSERT_TRUE(pedal);
        // Starts as the values of an untouched pedal and then takes the row's on top. For Fuzz
        // with fuzz 42 and tone 2600, those two are replaced and whatever else the kind registers
        // stays at its default.
        Values expected = parameterValues(*PedalRegistry::makePedal(rows[p].type));
        for (const auto& [name, value] : rows[p].set) {
            // The assignment below would insert a misspelt name as a new entry. This check reports
            // the name itself, where the comparison further down would just show two unequal maps.
            EXPECT_TRUE(expected.contains(name)) << "the kind has no \"" << name << "\"";
            expected[name] = value;
        }
        // The maps are compared whole, with names and doubles exact. A value that lands on a
        // neighbouring control shows in two places: its own control is still at the default, and
        // the neighbour is off its expected value.
        EXPECT_EQ(parameterValues(*pedal), expected);
        EXPECT_EQ(records[p].bypass, 0.0);
    }
}

// Built on first use and then shared by the tests that read installed states. Being static, the
// list keeps references to an entry's state valid from one test to the next.
const std::vector<RigEntry>& installed() {
    static const std::vector<RigEntry> entries = [] {
        // Lives only while the entries are made and is gone when the lambda returns, so the tests
        // that build pedals later hold an executor of their own.
        DrainedMainExecutor main;
        return FactoryRigLibrary::makeEntries();
    }();
    return entries;
}

// The key is what factoryRigID turns into an identifier, the name is what the installed rig
// carries, and id is the expected text of that identifier. Key and name are separate fields
// because they differ in eight of the rows.
struct CatalogueRow {
    std::string key;
    std::string name;
    std::string id;
};

// The order of the rows is part of what is tested: row k is compared with rig k, the table of
// board-built rigs follows the same order, and the last row, index 17, is the two-board rig.
const std::vector<CatalogueRow>& catalogue() {
    static const std::vector<CatalogueRow> rows = {
        {"Glide Wall", "90s Glide Wall", "B9893359-0E03-CE06-AAF0-C9A1B342D74E"},
        {"Chorus Cathedral", "Dreampop Chorus Cathedral", "13BBCFDE-2D5B-7C9B-78B9-D1891E970D29"},
        {"Fuzz Wah Classic", "Fuzz + Wah Classic", "7612C4B0-88B5-6724-302F-29A75414315C"},
        {"Dotted Eighth Anthem", "Dotted-Eighth Anthem", "9011B31F-C914-CD3B-9DDB-0547DC2B8109"},
        {"Ambient Shimmer Bed", "Ambient Shimmer Bed", "74143F82-A55E-5047-930B-AB139276B395"},
        {"Spring Reverb Surf", "Spring-Reverb Surf", "4312CF53-D3DB-A61C-1F11-0F35E76986B4"},
        {"Octave Fuzz Lead", "Octave-Fuzz Lead", "7470947E-B78A-C620-9FA9-66857CA110C8"},
        {"Bitcrush Noise Texture", "Bitcrush Noise Texture", "006341E2-7DA1-80DA-0795-59EDA92BD1A2"},
        {"Funk Envelope Clav", "Funk Envelope Clav", "260315E3-6066-039F-AB68-5E4F1A85F2AD"},
        {"Post-Rock Crescendo", "Post-Rock Crescendo", "1D51823F-984E-0DBF-0B2A-8DFD6A994F0D"},
        {"Nashville Clean Comp", "Nashville Clean Comp", "BE3DD6C4-707E-FC43-8FFE-3B3C1F13C9D1"},
        {"Dub Delay Throw", "Dub Delay Throw", "D0664A66-4658-7CC7-3EA1-C3B0A522E915"},
        {"Ring-Mod Texture", "Ring-Mod Texture", "E695585C-D99F-9CC5-D602-45B16BAD6D5B"},
        {"Rockabilly Slapback", "Rockabilly Slapback", "E1F8198B-7FA7-5702-1ECF-60171BAA240A"},
        {"Psych Vibe Lead", "Psychedelic Vibe Lead", "B4AEEAF2-D466-89EE-4A4D-C5BC25A64C36"},
        {"Skyhold Lead", "Skyhold Lead", "1ACA69E3-AD05-A2EF-BE34-445B60A0FB1D"},
        {"Doom Riff Wall", "Doom Riff Wall", "C9603591-912C-64D7-DE87-59F0F3B43185"},
        {"Dualmere Split", "Dualmere Clean/Effects Split", "A0EA8AF4-294C-D15C-5B17-7E4B0F256E74"},
    };
    return rows;
}

TEST(FactoryRigCatalogueTest, KeysNamesAndPinnedIdentifiersInCatalogueOrder) {
    const auto& rigs = FactoryRigLibrary::all();
    // An ASSERT, because the loop uses k to index the catalogue as well as the rigs.
    ASSERT_EQ(rigs.size(), catalogue().size());
    std::set<std::string> keys;
    std::set<platform::Uuid> ids;
    std::set<int> renamed;
    for (std::size_t k = 0; k < rigs.size(); ++k) {
        const CatalogueRow& row = catalogue()[k];
        SCOPED_TRACE(row.key);
        EXPECT_EQ(rigs[k].name, row.name);
        EXPECT_EQ(rigs[k].id.toString(), row.id) << "pinned for good: installed rigs carry it";
        // The identifier follows from the key and not from the shown name: "Glide Wall" must give
        // the id of the rig named "90s Glide Wall". A name can therefore be reworded on its own,
        // while a changed key would no longer give the pinned id.
        EXPECT_EQ(factoryRigID(row.key), rigs[k].id);
        keys.insert(row.key);
        ids.insert(rigs[k].id);
        // Positions count from 1, so "Psych Vibe Lead" at k = 14 is recorded as 15. The set is
        // compared whole below, so a key brought into line with its name would show as a missing
        // number.
        if (row.key != row.name) renamed.insert(static_cast<int>(k) + 1);
        // Texts as written: em dashes, and straight apostrophes only.
        EXPECT_EQ(rigs[k].blurb.find("\u2019"), std::string::npos);
        // A hyphen is refused just when it has a space on both sides, where an em dash belongs;
        // the one in "early-'90s" passes.
        EXPECT_EQ(rigs[k].blurb.find(" - "), std::string::npos);
    }
    // A set drops duplicates, so a size equal to the number of rigs shows that no key, and on the
    // next line no identifier, occurs twice.
    EXPECT_EQ(keys.size(), rigs.size());
    EXPECT_EQ(ids.size(), rigs.size());
    EXPECT_EQ(renamed, (std::set<int>{1, 2, 3, 4, 6, 7, 15, 18}));
    // One blurb is compared in full, which also pins its em dash; the loop above looks at the
    // others for punctuation only.
    EXPECT_EQ(rigs[0].blurb,
              "A dense, saturated fuzz wall with reverse swells blooming around it. Hold big open chords and let the "
              "reverse delay and plate wash carry them \u2014 early-'90s British fuzzmoor territory.");
}

// The outer list follows the catalogue and each inner list follows the chain. It has seventeen
// entries, k from 0 to 16, so the loop ends before the two-board rig. On/off controls stand as 1
// and 0 because parameter values are compared as doubles.
TEST(FactoryRigCatalogueTest, EachBoardRigHoldsItsKindsInChainOrderWithItsValuesAndDefaultsElsewhere) {
    // The "feedback" of "Delay" and "Feedback Delay" is their Decay Time in
    // seconds; that of "Reverse Delay" its 0...1 Feedback.
    const std::vector<std::vector<PedalRow>> rigs = {
        {{"Fuzz", {{"fuzz", 42}, {"tone", 2600}}},
         {"Chime Top Boost", {{"gain", 6.5}, {"bass", 0.6}, {"mid", 0.4}, {"treble", 0.7}, {"cut", 0.3}, {"brilliant", 1}}},
         {"Reverse Delay", {{"time", 0.45}, {"feedback", 0.4}}},
         {"Plate Reverb", {{"decay", 0.8}, {"tone", 0.7}, {"damp", 0.25}, {"mod", 0.7}}}},
        {{"Compressor", {{"inputGain", 3}, {"threshold", -18}, {"ratio", 3}}},
         {"Fullerton Reverb",
          {{"gain", 3.5}, {"bass", 0.5}, {"mid", 0.5}, {"treble", 0.6}, {"reverbEnabled", 0}, {"vibratoEnabled", 0}}},
         {"Chorus", {{"rate", 0.5}, {"depth", 0.005}}},
         {"Delay", {{"time", 0.4}, {"feedback", 1.5}}},
         {"Shimmer Reverb", {{"size", 0.09}, {"decay", 0.5}, {"shimmer", 0.25}, {"damp", 0.5}}}},
        {{"Auto-Wah", {{"sensitivity", 2.5}, {"resonance", 4}, {"range", 2600}}},
         {"Fuzz", {{"fuzz", 38}, {"tone", 3200}}},
         {"British Plexi", {{"gain", 8}, {"bass", 0.6}, {"mid", 0.6}, {"treble", 0.6}, {"presence", 0.5}, {"bright", 1}}},
         {"Spring Reverb", {{"decay", 1.8}, {"tension", 0.5}, {"damp", 0.3}}}},
        {{"Overdrive", {{"drive", 5}, {"tone", 4200}}},
         {"Chime Top Boost", {{"gain", 5}, {"bass", 0.5}, {"mid", 0.5}, {"treble", 0.65}, {"cut", 0.25}}},
         {"Delay", {{"time", 0.375}, {"feedback", 1.6}}},
         {"Plate Reverb", {{"decay", 0.6}, {"tone", 0.8}, {"damp", 0.3}, {"mod", 0.4}}}},
        {{"Compressor", {{"inputGain", 4}, {"threshold", -20}, {"ratio", 4}}},
         {"Feedback Delay", {{"time", 0.6}, {"feedback", 5}, {"tone", 3500}}},
         {"Shimmer Reverb", {{"size", 0.11}, {"decay", 0.6}, {"shimmer", 0.2}, {"damp", 0.5}}},
         {"Room Reverb", {{"size", 60}, {"decay", 8}, {"damp", 0.5}, {"tail", 0.7}}}},
        {{"Tremolo", {{"rate", 5.5}, {"depth", 0.6}}},
         {"Fullerton Reverb",
          {{"gain", 3.5},
           {"bass", 0.55},
           {"mid", 0.5},
           {"treble", 0.6},
           {"reverb", 0.5},
           {"reverbEnabled", 1},
           {"vibratoEnabled", 0}}},
         {"Spring Reverb", {{"decay", 2.2}, {"tension", 0.6}, {"damp", 0.25}}}},
        {{"Bass Octaver", {{"oct1", 0.8}, {"oct2", 0.2}, {"direct", 0.9}, {"mode", 1}}},
         {"Fuzz", {{"fuzz", 45}, {"tone", 2800}}},
         {"British Master",
          {{"gain", 7}, {"master", 0.5}, {"bass", 0.55}, {"mid", 0.6}, {"treble", 0.55}, {"presence", 0.4}}},
         {"Delay", {{"time", 0.28}, {"feedback", 1.4}}}},
        {{"Bitcrusher", {{"crush", 6}, {"bits", 5}, {"tone", 3200}}},
         {"Feedback Delay", {{"time", 0.33}, {"feedback", 4}, {"tone", 2800}}},
         {"Reverb", {{"roomSize", 0.8}, {"damping", 0.4}}}},
        {{"Mutant", {{"sensitivity", 3}, {"resonance", 6}}},
         {"Overdrive", {{"drive", 3}, {"tone", 4500}}},
         {"Jazz Clean",
          {{"gain", 4}, {"bass", 0.5}, {"mid", 0.6}, {"treble", 0.6}, {"reverb", 0.15}, {"chorusEnabled", 0}}}},
        {{"Overdrive", {{"drive", 6}, {"tone", 4000}}},
         {"Delay", {{"time", 0.5}, {"feedback", 2.5}}},
         {"Shimmer Reverb", {{"size", 0.1}, {"decay", 0.55}, {"shimmer", 0.25}, {"damp", 0.5}}}},
        {{"Compressor", {{"inputGain", 3}, {"threshold", -16}, {"ratio", 4}}},
         {"Fullerton Reverb",
          {{"gain", 3},
           {"bass", 0.5},
           {"mid", 0.55},
           {"treble", 0.65},
           {"reverb", 0.3},
           {"reverbEnabled", 1},
           {"vibratoEnabled", 0}}},
         {"Delay", {{"time", 0.11}, {"feedback", 0.3}}}},
        {{"Compressor", {{"inputGain", 2}, {"threshold", -16}, {"ratio", 3}}},
         {"Feedback Delay", {{"time", 0.45}, {"feedback", 6}, {"tone", 2500}}},
         {"Spring Reverb", {{"decay", 2.5}, {"tension", 0.5}, {"damp", 0.35}}}},
        {{"Ring Modulator", {{"frequency", 180}}},
         {"Delay", {{"time", 0.3}, {"feedback", 1.8}}},
         {"Reverb", {{"roomSize", 0.75}, {"damping", 0.4}}}},
        {{"Compressor", {{"inputGain", 2}, {"threshold", -14}, {"ratio", 3}}},
         {"Chime Top Boost", {{"gain", 4}, {"bass", 0.5}, {"mid", 0.5}, {"treble", 0.65}, {"cut", 0.2}}},
         {"Delay", {{"time", 0.09}, {"feedback", 0.25}}},
         {"Spring Reverb", {{"decay", 1.2}, {"tension", 0.6}, {"damp", 0.3}}}},
        {{"Fuzz", {{"fuzz", 30}, {"tone", 3000}}},
         {"Vibe", {{"speed", 2.5}, {"intensity", 0.6}, {"mode", 0}}},
         {"Delay", {{"time", 0.4}, {"feedback", 2}}},
         {"Plate Reverb", {{"decay", 0.6}, {"tone", 0.75}, {"damp", 0.3}, {"mod", 0.5}}}},
        {{"Compressor", {{"inputGain", 4}, {"threshold", -18}, {"ratio", 4}}},
         {"Sustain Fuzz", {{"sustain", 14}, {"tone", 3000}, {"scoop", 10}}},
         {"Delay", {{"time", 0.45}, {"feedback", 2.2}}},
         {"Shimmer Reverb", {{"size", 0.09}, {"decay", 0.55}, {"shimmer", 0.25}, {"damp", 0.5}}}},
        {{"Bass Octaver", {{"oct1", 0.8}, {"oct2", 0.3}, {"direct", 0.9}, {"mode", 1}}},
         {"Sustain Fuzz", {{"sustain", 22}, {"tone", 2200}, {"scoop", 6}}},
         {"Room Reverb", {{"size", 70}, {"decay", 6}, {"damp", 0.55}, {"tail", 0.7}}}},
    };
    // Checked before the loop, which indexes the installed entries by the position in the table
    // above.
    ASSERT_EQ(installed().size(), 18u);
    // Declared outside the loop so that it outlives the pedals expectPedals builds and drops for
    // each rig.
    DrainedMainExecutor main;
    for (std::size_t k = 0; k < rigs.size(); ++k) {
        SCOPED_TRACE(installed()[k].name());
        const FuzzmoorState& state = installed()[k].state();
        ASSERT_EQ(state.boards.size(), 1u);
        // Segments are counted here, and expectPedals holds the number of pedals against the same
        // row count. Both must agree, so a segment that adds no pedal, or more than one, is
        // noticed.
        EXPECT_EQ(state.boards[0].segments.size(), rigs[k].size()) << "plain pedal segments only";
        expectPedals(state.boards[0].pedals(), rigs[k]);
    }
}

TEST(FactoryRigCatalogueTest, TheDualmereSplitIsTwoBoardsWhoseValuesLandOnTheirControls) {
    // Index 17 is the last catalogue row. The reference stays valid because the list behind it is
    // static.
    const FuzzmoorState& state = installed()[17].state();
    EXPECT_EQ(state.version, 1);
    EXPECT_EQ(state.bpm, 120.0);
    EXPECT_EQ(state.tempoEnabled, true);
    // These fields must be absent, not merely empty or zero: an optional equals std::nullopt only
    // when it holds nothing.
    EXPECT_EQ(state.midiMap, std::nullopt);
    EXPECT_EQ(state.inputSource, std::nullopt);
    EXPECT_EQ(state.numInputChannels, std::nullopt);
    EXPECT_EQ(state.numOutputChannels, std::nullopt);
    EXPECT_EQ(state.routers, std::nullopt);
    EXPECT_EQ(state.preChain, std::nullopt);
    EXPECT_EQ(state.postChain, std::nullopt);
    ASSERT_EQ(state.boards.size(), 2u);
    EXPECT_EQ(state.boards[0].label, "Board 1");
    EXPECT_EQ(state.boards[1].label, "Board 2");

    // Board and pedal ids go into one set, so a clash between a board and a pedal counts, as does
    // one between pedals on different boards.
    std::set<platform::Uuid> ids;
    for (const BoardState& board : state.boards) {
        ids.insert(board.id);
        EXPECT_EQ(board.segments.size(), board.pedals().size()) << "plain pedal segments only";
        for (const PedalState& pedal : board.pedals()) {
            ids.insert(pedal.id);
            EXPECT_EQ(pedal.tempoSync, std::nullopt);
            EXPECT_EQ(pedal.resourcePath, std::nullopt);
        }
    }
    // Two boards, seven pedals on the first and four on the second make thirteen ids. One repeat
    // would leave twelve.
    EXPECT_EQ(ids.size(), 2u + 7u + 4u) << "every board and pedal its own id";

    // Each kind's lists: its knobs, then Mix and Level; its switches,
    // sliders, selectors and advanced knobs. Values bit-exact.
    const Values fullerton = {{"bass", 0.5},    {"mid", 0.5},   {"treble", 0.6},       {"reverb", 0.25},
                              {"speed", 4},     {"intensity", 0}, {"mix", 1},          {"level", 1},
                              {"bright", 0},    {"reverbEnabled", 1}, {"vibratoEnabled", 0}, {"cab", 4},
                              {"sag", 0},       {"bias", 0.5},  {"biasX", 0}};
    // The shared amp values have no gain, so each board's copy adds its own, and working on copies
    // leaves the shared set as it was for the second board.
    Values boardOneAmp = fullerton;
    boardOneAmp["gain"] = 2.5505078125;
    Values boardTwoAmp = fullerton;
    boardTwoAmp["gain"] = 5.08;
    // Replaces the shared 0.25, which the first board keeps. With gain and reverb both different,
    // swapping the two amps' values would show.
    boardTwoAmp["reverb"] = 0.13624999999999998;
    DrainedMainExecutor main;
    {
        // The braces around each board end this trace before the next begins, so a failure names
        // the right board.
        SCOPED_TRACE("Board 1");
        // Mix and Level are spelled out here, so they stay pinned even if a kind's default
        // changes. The long decimals are compared exactly: shortening -4.7786931818181815 to
        // -4.7787 would fail.
        expectPedals(state.boards[0].pedals(),
                     {
                         {"Bass Octaver", {{"oct1", 0.5}, {"oct2", 0}, {"direct", 1}, {"mix", 1}, {"level", 1}, {"mode", 1}}},
                         {"Mutant",
                          {{"sensitivity", 2.5},
                           {"resonance", 4.45515625},
                           {"mix", 1},
                           {"level", 1},
                           {"direction", 1},
                           {"mode", 0}}},
                         {"Overdrive", {{"drive", 5}, {"tone", 4200}, {"mix", 1}, {"level", 1}}},
                         {"Graphic EQ",
                          {{"mix", 1},
                           {"level", 1},
                           {"lowGain", -4.7786931818181815},
                           {"lowMidGain", -2.214204545454546},
                           {"midGain", 1.552840909090909},
                           {"highMidGain", 1.8536931818181799},
                           {"highGain", -3.3426136363636374},
                           {"globalGain", -0.45852272727272947}}},
                         {"Phaser", {{"rate", 0.4}, {"feedback", 0.4}, {"mix", 0.5}, {"level", 1}}},
                         {"Delay", {{"time", 0.35}, {"feedback", 1.8}, {"mix", 0.35}, {"level", 1}}},
                         {"Fullerton Reverb", boardOneAmp},
                     });
    }
    {
        SCOPED_TRACE("Board 2");
        // Overdrive, Graphic EQ and Fullerton Reverb stand on both boards with different values,
        // such as a drive of 5 on the first and 6.54533203125 here, so a value that reached the
        // other board's pedal would be caught.
        expectPedals(state.boards[1].pedals(),
                     {
                         {"Overdrive", {{"drive", 6.54533203125}, {"tone", 4000}, {"mix", 1}, {"level", 1}}},
                         {"Graphic EQ",
                          {{"mix", 1},
                           {"level", 1},
                           {"lowGain", 2.957386363636365},
                           {"lowMidGain", 0},
                           {"midGain", 2.7741477272727266},
                           {"highMidGain", 1.940624999999999},
                           {"highGain", -0.6767045454545446},
                           {"globalGain", 0}}},
                         {"Compressor",
                          {{"inputGain", 2}, {"threshold", -16}, {"ratio", 3}, {"mix", 1}, {"level", 1}, {"safetyLimiter", 0}}},
                         {"Fullerton Reverb", boardTwoAmp},
                     });
    }
}

}  // namespace
}  // namespace fuzzmoor::test
