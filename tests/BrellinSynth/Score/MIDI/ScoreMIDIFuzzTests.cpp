// Mutated MIDI files into scores: every file the reader accepts imports
// quickly into a bounded score whose export reads again, whatever its deltas,
// division or pairing.
#include "BrellinSynth/Midi/MIDIFile.h"
#include "BrellinSynth/Midi/MIDIFileError.h"
#include "BrellinSynth/Score/MIDI/ScoreMIDIExport.h"
#include "BrellinSynth/Score/MIDI/ScoreMIDIImport.h"
#include "tests/BrellinSynth/Midi/MIDIFileTestModels.h"
#include "tests/BrellinSynth/Score/MIDI/ScoreMIDITestScores.h"
#include "tests/BrellinSynth/Score/Model/ShortScore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

using namespace brellin;
using namespace fuzzmoor::test::midifile;

namespace fuzzmoor::test {
namespace {

// A file python3-mido wrote: tempo 400,000 in the first track; 6/8, a note on
// channel 2 ended by a velocity-0 note-on, and two notes in a row (with
// running status and note-offs) in the second.
const Bytes midoWrittenScore = {
    0x4d, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x02, 0x00, 0x60, 0x4d, 0x54, 0x72, 0x6b, 0x00, 0x00,
    0x00, 0x0b, 0x00, 0xff, 0x51, 0x03, 0x06, 0x1a, 0x80, 0x00, 0xff, 0x2f, 0x00, 0x4d, 0x54, 0x72, 0x6b, 0x00, 0x00, 0x00,
    0x23, 0x00, 0xff, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08, 0x81, 0x70, 0x92, 0x3c, 0x64, 0x30, 0x3c, 0x00, 0x00, 0x3e, 0x5a,
    0x60, 0x82, 0x3e, 0x00, 0x00, 0x92, 0x40, 0x50, 0x30, 0x82, 0x40, 0x00, 0x00, 0xff, 0x2f, 0x00};

std::vector<Bytes> corpus() {
    using scoretest::plainNote;
    const NoteDuration q = NoteDuration::quarter;
    return {
        scoreMIDIFileData(scoretest::shortScore(), 480),
        scoreMIDIFileData(scoretest::shortScore(), 1),
        scoreMIDIFileData(scoretest::onePartScore({plainNote(Pitch::midi(60), q), plainNote(Pitch::midi(60), NoteDuration::zero),
                                                   ScoreElement::rest(NoteDuration::beats(1000.0)),
                                                   plainNote(Pitch::midi(127), NoteDuration::whole)},
                                                  9, "Drums", 2.0, TimeSignature(7, 3)),
                          96),
        midoWritten,
        midoWrittenScore,
    };
}

/// Sometimes a division nobody writes, on top of the byte mutations.
Bytes mutated(const Bytes& seed, std::mt19937& rng) {
    Bytes bytes = mutatedFile(seed, rng);
    if (bytes.size() >= 14 && std::uniform_int_distribution<int>(0, 7)(rng) == 0) {
        static const std::uint16_t divisions[] = {1, 2, 3, 0x7FFF, 0x7FFE};
        const std::uint16_t division = divisions[std::uniform_int_distribution<std::size_t>(0, 4)(rng)];
        bytes[12] = std::uint8_t(division >> 8);
        bytes[13] = std::uint8_t(division);
    }
    return bytes;
}

TEST(ScoreMIDIFuzzTest, EveryFileTheReaderAcceptsImportsIntoAScoreWhoseExportReadsAgain) {
    const std::vector<Bytes> seeds = corpus();
    for (const Bytes& seed : seeds) ASSERT_NO_THROW(scoreFromMIDIFile(MIDIFile::parse(seed), "Piano", true));
    std::mt19937 rng(0x5C0BE);
    int imported = 0;
    for (int k = 0; k < 20000; ++k) {
        const Bytes bytes = mutated(seeds[std::size_t(k) % seeds.size()], rng);
        MIDIFile file;
        try {
            file = MIDIFile::parse(bytes);
        } catch (const MIDIFileError&) {
            continue;
        }
        const auto started = std::chrono::steady_clock::now();
        const Score score = scoreFromMIDIFile(file, "Piano", k % 2 == 0);
        // Only a runaway import comes near it.
        ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << "mutant " << k;
        ++imported;
        try {
            MIDIFile::parse(scoreMIDIFileData(score, file.ticksPerQuarter));
        } catch (const MIDIFileError& error) {
            FAIL() << "mutant " << k << ": the export of its score does not read: " << error.what();
        }
    }
    // Not a target: a check that the mutants are not all refused at the header.
    EXPECT_GT(imported, 1000);
}

}  // namespace
}  // namespace fuzzmoor::test
