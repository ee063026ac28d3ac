/*
 * Builds rig records and rig JSON text for tests. Each pedal comes from samplePedal, which takes
 * its id from sampleId; fullRig places such pedals in two boards, a router and the chains around
 * them, and then gathers all of it into one record. Nothing is shared between calls, so a test may
 * change its own rig and still compare it with a fresh one. The JSON helpers work on plain text:
 * rigWithSegments wraps its argument in a board and passes that on to rigWithBoard.
 */
#include "RecordSamples.h"

#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/SplitMode.h"
#include "BrellinFuzzmoor/Board/StereoRoute.h"
#include "BrellinFuzzmoor/Pedals/TempoSync.h"
#include "tests/BrellinFuzzmoor/Support/MIDIMapFixtures.h"

#include <utility>

namespace fuzzmoor::test {

platform::Uuid sampleId(std::uint8_t n) {
    // The number fills both the fourth and the last byte, so sampleId(3) reads
    // ABCDEF03-1234-4ABC-8DEF-012345678903.
    return platform::Uuid({0xAB, 0xCD, 0xEF, n, 0x12, 0x34, 0x4A, 0xBC, 0x8D, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, n});
}

PedalState samplePedal(std::string type, std::uint8_t idNumber, double base) {
    PedalState pedal;
    pedal.id = sampleId(idNumber);
    pedal.type = std::move(type);
    pedal.knobValues = {base, base + 0.125, 0.75, 1.5};
    pedal.switchValues = {1};
    pedal.sliderValues = {-3.25};
    pedal.selectorValues = {2};
    pedal.advancedValues = {0.0625};
    pedal.bypass = 0;
    return pedal;
}

FuzzmoorState fullRig() {
    // The ids in this rig are all different, boards included, so an id picks out one item. A new
    // pedal needs a number not yet used here.
    PedalState synced = samplePedal("Echo", 3, 0.3);
    synced.tempoSync = {{"time", TempoSync::division(NoteDivision::dottedEighth)}, {"rate", TempoSync::free()}};
    synced.bypass = 1;
    PedalState cabinet = samplePedal("Cabinet", 4, 0.4);
    cabinet.resourcePath = "/home/player/Impulses/4x12 \"Vintage\".wav";
    PedalState unsynced = samplePedal("Chorus", 5, 0.5);
    unsynced.tempoSync.emplace();  // kept apart from an absent map

    // Mono until the split, stereo through the unzip, mono again after the merge.
    BoardState first{sampleId(1), "Clean Verse", {}};
    first.segments.emplace_back(samplePedal("Overdrive", 10, 0.1));
    first.segments.emplace_back(ParallelSectionState{{synced}, {samplePedal("Fuzz", 11, 0.2)}, SplitMode::both});
    first.segments.emplace_back(StereoSplitState{{cabinet}, {}, StereoRoute::leftOnly});
    first.segments.emplace_back(StereoUnzipState{{}, {unsynced}, StereoRoute::rightOnly});
    first.segments.emplace_back(MergeToMonoState{});
    first.segments.emplace_back(samplePedal("Boost", 12, 0.6));

    BoardState second{sampleId(2), "Lead ✦ Solo", {}};
    second.segments.emplace_back(StereoSplitState{{samplePedal("Phaser", 20, 0.7)}, {samplePedal("Flanger", 21, 0.8)},
                                                  StereoRoute::stereo});
    second.segments.emplace_back(ParallelSectionState{{}, {}, SplitMode::a});
    second.segments.emplace_back(MergeToMonoState{});

    ChainRouterState router{{samplePedal("Tremolo", 30, 0.9)}, {}, 1, 0, 0.5, 0.25};

    FuzzmoorState rig;
    rig.version = presetFormatVersion;
    rig.boards = {first, second};
    // The two ids are independent: the board is the second one, while the pedal sits in branch A
    // of the first.
    rig.midiMap = everyCaseMIDIMap({.boardID = second.id, .pedalID = synced.id});
    rig.bpm = 96;
    rig.tempoEnabled = true;
    rig.inputSource = InputSource::liveInput(0);
    rig.numInputChannels = 2;
    rig.numOutputChannels = 4;
    rig.routers = std::vector<ChainRouterState>{router};
    rig.preChain = std::vector<PedalState>{samplePedal("Tuner Buffer", 40, 0.05)};
    rig.postChain = std::vector<PedalState>{samplePedal("Reverb", 41, 0.35), samplePedal("Limiter", 42, 0.45)};
    return rig;
}

// The text goes in unchecked, so a test can pass a damaged board; an empty string gives an empty
// board list.
std::string rigWithBoard(const std::string& board) { return R"({"version": 1, "boards": [)" + board + "]}"; }

std::string rigWithSegments(const std::string& segments) {
    // The id is the text of sampleId(1). The segments land in the only board, so error paths for
    // them start with boards[0].segments.
    return rigWithBoard(R"({"id": "ABCDEF01-1234-4ABC-8DEF-012345678901", "label": "B", "segments": [)" + segments +
                        "]}");
}

}  // namespace fuzzmoor::test
