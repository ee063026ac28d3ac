// Mutated files: whatever the bytes, parse returns a file or throws a
// MIDIFileError, never anything else, and what it returns is bounded by the
// input: at most one event per two bytes and exactly the declared tracks.
#include "BrellinSynth/Midi/MIDIFile.h"
#include "BrellinSynth/Midi/MIDIFileError.h"
#include "BrellinSynth/Midi/MIDIFileWriting.h"
#include "tests/BrellinSynth/Midi/MIDIFileTestModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <random>
#include <string>
#include <vector>

using namespace brellin;
using namespace fuzzmoor::test::midifile;

namespace fuzzmoor::test {
namespace {

std::vector<Bytes> seeds() {
    std::vector<Bytes> out = {
        midoWritten,
        header(1, 1, 96) + track({}),
        header(0, 2, 96) + track({0x00, 0x90, 60, 100}) + track({0x60, 0x80, 60, 0}),
        header(1, 1, 480) + track({0x00, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 4, 6, 3, 24, 8, 0x00, 0xFF,
                                   0x59, 2, 0xFD, 1, 0, 0xFF, 0x05, 2, 'l', 'a', 0, 0xFF, 0x2F, 0}),
        header(1, 1, 2) + track({0, 0x91, 60, 1, 1, 62, 2, 0, 0xC2, 5, 1, 6, 0, 0xD3, 9, 0, 0xF8, 1, 2, 0, 3, 4}),
        header(1, 1, 96) + track({0, 0xF0, 3, 0x7E, 0x01, 0xF7, 0, 0xF7, 1, 0xF8, 0, 0xB0, 7, 1}),
        header(1, 2, 96) + trackDeclaring(2, {0, 0x90}) + Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 0},
    };
    std::mt19937 rng(77);
    for (int k = 0; k < 20; ++k) out.push_back(midiFileData(randomModel(rng)));
    return out;
}

TEST(MIDIFileFuzzTest, MutatedFilesReadOrFailCleanlyAndStayBounded) {
    const std::vector<Bytes> corpus = seeds();
    for (const Bytes& seed : corpus) ASSERT_NO_THROW(MIDIFile::parse(seed));
    std::mt19937 rng(0x5EED77);
    int read = 0;
    for (int k = 0; k < 20000; ++k) {
        const Bytes bytes = mutatedFile(corpus[std::size_t(k) % corpus.size()], rng);
        try {
            const MIDIFile file = MIDIFile::parse(bytes);
            ++read;
            std::size_t events = 0;
            for (const MIDIFileTrack& t : file.tracks) events += t.events.size();
            ASSERT_LE(events * 2, bytes.size()) << "mutant " << k;
            ASSERT_EQ(file.tracks.size(), std::size_t(bytes[10] << 8 | bytes[11])) << "mutant " << k;
        } catch (const MIDIFileError&) {
        } catch (const std::exception& e) {
            FAIL() << "mutant " << k << " threw " << e.what();
        } catch (...) {
            FAIL() << "mutant " << k << " threw something that is not an error";
        }
    }
    // Not a target: a check that the mutants are not all refused at the header.
    EXPECT_GT(read, 1000);
}

}  // namespace
}  // namespace fuzzmoor::test
