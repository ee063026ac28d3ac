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

/// Where a 32-bit chunk length or a delta could sit: after every "MThd" and
/// "MTrk", and at random places.
std::vector<std::size_t> lengthFields(const Bytes& bytes) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i + 8 <= bytes.size(); ++i)
        if (bytes[i] == 'M' && bytes[i + 1] == 'T' && (bytes[i + 2] == 'h' || bytes[i + 2] == 'r'))
            at.push_back(i + 4);
    return at;
}

Bytes mutate(const Bytes& seed, std::mt19937& rng) {
    Bytes b = seed;
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const std::size_t rounds = 1 + pick(3);
    for (std::size_t r = 0; r < rounds; ++r) {
        switch (pick(6)) {
            case 0:  // bit flips
                if (!b.empty()) b[pick(b.size())] ^= std::uint8_t(1u << pick(8));
                break;
            case 1:  // insertion
                b.insert(b.begin() + std::ptrdiff_t(pick(b.size() + 1)), std::uint8_t(pick(256)));
                break;
            case 2:  // deletion
                if (!b.empty()) b.erase(b.begin() + std::ptrdiff_t(pick(b.size())));
                break;
            case 3:  // truncation
                b.resize(pick(b.size() + 1));
                break;
            case 4: {  // a stretch duplicated, a chunk or any other
                if (b.size() < 2) break;
                const std::size_t from = pick(b.size());
                const std::size_t length = 1 + pick(std::min<std::size_t>(b.size() - from, 64));
                const Bytes copy(b.begin() + std::ptrdiff_t(from), b.begin() + std::ptrdiff_t(from + length));
                b.insert(b.begin() + std::ptrdiff_t(pick(b.size() + 1)), copy.begin(), copy.end());
                break;
            }
            default: {  // a length or delta field replaced by an awkward value
                std::vector<std::size_t> at = lengthFields(b);
                if (b.size() > 4) at.push_back(pick(b.size() - 4));
                if (at.empty()) break;
                const std::size_t where = at[pick(at.size())];
                if (where + 4 > b.size()) break;
                const std::uint32_t remaining = std::uint32_t(b.size() - where - 4);
                const std::vector<Bytes> values = {be32(0), be32(0x7F), {0x80, 0x80, 0x80, 0x80}, be32(0x0FFFFFFF),
                                                   be32(0xFFFFFFFF), be32(remaining + 1), be32(remaining - 1),
                                                   {0x00}, {0x7F}, {0xFF, 0xFF, 0xFF, 0x7F}};
                const Bytes& v = values[pick(values.size())];
                std::copy(v.begin(), v.end(), b.begin() + std::ptrdiff_t(where));
                break;
            }
        }
    }
    return b;
}

TEST(MIDIFileFuzzTest, MutatedFilesReadOrFailCleanlyAndStayBounded) {
    const std::vector<Bytes> corpus = seeds();
    for (const Bytes& seed : corpus) ASSERT_NO_THROW(MIDIFile::parse(seed));
    std::mt19937 rng(0x5EED77);
    int read = 0;
    for (int k = 0; k < 20000; ++k) {
        const Bytes bytes = mutate(corpus[std::size_t(k) % corpus.size()], rng);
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
