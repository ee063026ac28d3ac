// HRIR sets: the seed files as their script writes them, one table of
// damaged files against the rules in their order, files that are no files,
// and a bounded mutation fuzz over the seeds.
#include "BrellinSynth/AudioFiles/HRIRFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

using brellin::HRIRFile;
using Kind = HRIRFile::LoadError::Kind;

namespace fuzzmoor::test {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures = FUZZMOOR_HRIR_FIXTURES;

// Hands out the whole seed as a string, so the tests cut and patch copies in memory and the
// fixture on disk stays as it is.
std::string seed(const char* name) { return readFileBytes(fixtures / name); }

// Goes through parse rather than load, so no path is involved and the errors thrown are the ones
// without a file name.
HRIRFile parsed(const std::string& bytes) { return HRIRFile::parse(std::as_bytes(std::span(bytes))); }

// Turns a thrown LoadError into a value the damage table can compare. An empty optional means the
// bytes parsed. An exception of another type is not caught here and fails the calling test.
std::optional<HRIRFile::LoadError> parseError(const std::string& bytes) {
    try {
        parsed(bytes);
    } catch (const HRIRFile::LoadError& error) {
        return error;
    }
    return std::nullopt;
}

// The temporary stream lives until the end of the statement and closes there, so the file is
// complete when this returns. Opening it also empties an earlier file of the same name, which lets
// one path serve a whole table.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Stores v with its lowest byte first, as the header fields are laid out: 7999 is 0x1F3F and
// becomes 3F 1F 00 00. The caller must keep at + 4 within the string, since nothing is checked or
// grown here.
void putU32(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(v >> (8 * k));
}

TEST(HRIRFileTest, TheSeedSetsLoadAsTheirScriptWritesThem) {
    const HRIRFile one = HRIRFile::load(fixtures / "one-position.hrir");
    EXPECT_EQ(one.sampleRate, 48000);
    EXPECT_EQ(one.irLength, 1);
    EXPECT_EQ(one.positions, (std::vector<HRIRFile::Position>{{0.0, 0.0}}));
    ASSERT_EQ(one.irs.size(), 1u);
    // The two responses hold the ends of the 16-bit range. Samples are divided by 32768, so -32768
    // gives exactly -1.0, while 32767 stays just below 1.0.
    EXPECT_EQ(one.irs[0][0], std::vector<float>{-1.0f});
    EXPECT_EQ(one.irs[0][1], std::vector<float>{32767.0f / 32768.0f});

    const HRIRFile shared = HRIRFile::load(fixtures / "shared-blocks.hrir");
    EXPECT_EQ(shared.sampleRate, 44100);
    EXPECT_EQ(shared.irLength, 4);
    EXPECT_EQ(shared.positions, (std::vector<HRIRFile::Position>{{30.0, 0.0}, {-30.0, 10.0}, {90.0, -45.0}}));
    // The data block each position points at. Positions 0 and 2 both use block 2, so the offset in
    // the record decides which samples are read, not the order of the records.
    const int blocks[] = {2, 0, 2};
    ASSERT_EQ(shared.irs.size(), 3u);
    for (std::size_t p = 0; p < 3; ++p)
        for (int j = 0; j < 4; ++j) {
            // Block b holds 1000 * (b + 1) + j, so block 2 runs from 3000 to 3003 and block 0 from
            // 1000 to 1003. The second response is the first one negated, which would show a swap
            // of the two.
            const float v = static_cast<float>(1000 * (blocks[p] + 1) + j) / 32768.0f;
            EXPECT_EQ(shared.irs[p][0][j], v) << p << " " << j;
            EXPECT_EQ(shared.irs[p][1][j], -v) << p << " " << j;
        }

    const HRIRFile long256 = HRIRFile::load(fixtures / "long.hrir");
    EXPECT_EQ(long256.sampleRate, 96000);
    EXPECT_EQ(long256.positions, (std::vector<HRIRFile::Position>{{0.0, 0.0}, {180.0, 0.0}}));
    for (int p = 0; p < 2; ++p)
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(long256.irs[p][c].size(), 256u);
            // The factors 97, 13 and 7 make the value depend on sample, response and position, so
            // a mix-up of indexes shows. The first sample is -32768, hence -1.0. Dividing by 32768
            // is exact in a float, so plain equality will do.
            for (int j = 0; j < 256; ++j)
                ASSERT_EQ(long256.irs[p][c][j], static_cast<float>(((j * 97 + c * 13 + p * 7) % 65536) - 32768) / 32768.0f);
        }

    // A parse of the image in memory gives the very same set.
    const HRIRFile again = parsed(seed("shared-blocks.hrir"));
    EXPECT_EQ(again.positions, shared.positions);
    EXPECT_EQ(again.irs, shared.irs);
    // Positions hash on both fields.
    const std::unordered_set<HRIRFile::Position> set(shared.positions.begin(), shared.positions.end());
    EXPECT_EQ(set.size(), 3u);
}

TEST(HRIRFileTest, DamagedFilesGiveTheFirstBrokenRulesError) {
    const std::string good = seed("one-position.hrir");
    ASSERT_EQ(good.size(), 52u);
    // Each change works on a fresh copy of the good seed, so a case carries only the damage named
    // in its row.
    auto with = [&](std::function<void(std::string&)> change) {
        std::string bytes = good;
        change(bytes);
        return bytes;
    };
    using E = HRIRFile::LoadError;
    struct Case {
        std::string name;
        std::string bytes;
        E expected;
    };
    // The rows with two faults pin the order of the rules: 24 bytes for the header, magic,
    // version, rate, then length. Total size comes after the field ranges and before the offsets.
    // Limits that are still legal show by getting further: rate 384000 with an extra byte fails
    // only on size, and 65536 positions fail only because 24 + 65536 * 28 = 1835032 bytes are
    // called for. The seed has one position and length 1, so offset 0 is its only valid one.
    const Case cases[] = {
        {"23 bytes", good.substr(0, 23), E::truncated(24, 23)},
        {"23 bytes of a wrong magic", with([](std::string& b) { b[0] = 'X'; b.resize(23); }), E::truncated(24, 23)},
        {"the header alone", good.substr(0, 24), E::truncated(52, 24)},
        {"a wrong magic", with([](std::string& b) { b[3] = 'r'; }), E::invalidMagic()},
        {"a wrong magic and version", with([](std::string& b) { b[0] = 0; putU32(b, 4, 2); }), E::invalidMagic()},
        {"version 2", with([](std::string& b) { putU32(b, 4, 2); }), E::unsupportedVersion(2)},
        {"version 2 at a bad rate", with([](std::string& b) { putU32(b, 4, 2); putU32(b, 8, 1); }), E::unsupportedVersion(2)},
        {"rate 7999", with([](std::string& b) { putU32(b, 8, 7999); }), E::invalidSampleRate(7999)},
        {"rate 384001", with([](std::string& b) { putU32(b, 8, 384001); }), E::invalidSampleRate(384001)},
        {"rate 384000", with([](std::string& b) { putU32(b, 8, 384000); b.push_back(0); }), E::truncated(52, 53)},
        {"length 0", with([](std::string& b) { putU32(b, 12, 0); }), E::invalidIRLength(0)},
        {"length 65537", with([](std::string& b) { putU32(b, 12, 65537); }), E::invalidIRLength(65537)},
        {"length 0 at a bad rate", with([](std::string& b) { putU32(b, 12, 0); putU32(b, 8, 0); }), E::invalidSampleRate(0)},
        {"no position", with([](std::string& b) { putU32(b, 16, 0); }), E::invalidPositionCount(0)},
        {"65537 positions", with([](std::string& b) { putU32(b, 16, 65537); }), E::invalidPositionCount(65537)},
        {"65536 positions", with([](std::string& b) { putU32(b, 16, 65536); }), E::truncated(24 + 65536ull * 28, 52)},
        {"one byte too many", good + '\0', E::truncated(52, 53)},
        {"one byte too few", good.substr(0, 51), E::truncated(52, 51)},
        {"an offset of L", with([](std::string& b) { putU32(b, 40, 1); }), E::malformedHeader("position 0 sampleOffset 1 is out of range")},
        {"an offset past the data", with([](std::string& b) { putU32(b, 40, 2); }), E::malformedHeader("position 0 sampleOffset 2 is out of range")},
        {"the largest offset", with([](std::string& b) { putU32(b, 40, 0xFFFFFFFFu); }), E::malformedHeader("position 0 sampleOffset 4294967295 is out of range")},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<E> error = parseError(c.bytes);
        // Must stop the test here, because the next line dereferences the optional.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, c.expected) << error->what();
        // Loaded from a file, the same error, naming the file.
        const fs::path path = folder / "damaged.hrir";
        writeFile(path, c.bytes);
        try {
            HRIRFile::load(path);
            ADD_FAILURE() << "loaded";
        } catch (const E& loaded) {
            // naming(path) turns the expected error into its form with a path. The text is
            // searched as well, so the path has to reach the message and not just the error's
            // fields.
            EXPECT_EQ(loaded, c.expected.naming(path)) << loaded.what();
            EXPECT_NE(std::string(loaded.what()).find(path.string()), std::string::npos) << loaded.what();
        }
    }
    // The wording depends on the path: without one the message speaks of data, with one it quotes
    // the file.
    EXPECT_STREQ(E::truncated(52, 24).what(), "The HRIR data is 24 bytes long where its header calls for 52.");
    EXPECT_STREQ(E::malformedHeader("position 0 sampleOffset 1 is out of range", "/x/set.hrir").what(),
                 "The HRIR file \u201c/x/set.hrir\u201d is damaged: position 0 sampleOffset 1 is out of range.");
}

TEST(HRIRFileTest, WhatIsNoRegularFileIsAnIOErrorWithoutWaiting) {
    TempFolder folder;
    const fs::path fifo = folder / "pipe.hrir";
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // A load that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path cases[] = {folder / "missing.hrir", folder.path(), fifo};
    for (const fs::path& path : cases) {
        SCOPED_TRACE(path.string());
        try {
            HRIRFile::load(path);
            ADD_FAILURE() << "loaded";
        } catch (const HRIRFile::LoadError& error) {
            EXPECT_EQ(error.kind(), Kind::ioError);
            EXPECT_EQ(error.path(), path);
            EXPECT_FALSE(error.ioText().empty());
        }
    }
    // The loop above already demands that this path throws, so only the exact error code is left
    // to check.
    try {
        HRIRFile::load(folder / "missing.hrir");
    } catch (const HRIRFile::LoadError& error) {
        EXPECT_EQ(error.error(), std::make_error_code(std::errc::no_such_file_or_directory));
    }
}

/// Loads `bytes`; a fault in words, or nothing when all is well.
std::string faultParsing(const std::string& bytes) {
    // A LoadError is a proper outcome for damaged bytes and falls through to the empty result,
    // just like a sound set. Any other standard exception is reported as a fault.
    try {
        const HRIRFile file = parsed(bytes);
        // A set is only ever as large as the file that holds it.
        const std::size_t p = file.positions.size();
        if (p == 0 || file.irs.size() != p) return "positions and responses disagree";
        // A position costs a 24-byte record plus 4 bytes per sample step, two responses of 16 bits
        // each. Three positions of length 4 give 24 + 3 * (24 + 16) = 144 bytes.
        if (bytes.size() != 24 + p * (24 + 4 * static_cast<std::size_t>(file.irLength)))
            return "a set whose sizes do not match its header";
        for (const auto& pair : file.irs)
            for (const auto& ir : pair)
                if (ir.size() != static_cast<std::size_t>(file.irLength)) return "a response of the wrong length";
    } catch (const HRIRFile::LoadError&) {
    } catch (const std::exception& e) {
        return std::string("an untyped exception: ") + e.what();
    }
    return {};
}

TEST(HRIRFileTest, MutatedSeedsEndInAnErrorOrASetTheirLengthHolds) {
    const std::vector<std::string> seeds = {seed("one-position.hrir"), seed("shared-blocks.hrir"), seed("long.hrir")};
    std::vector<std::pair<std::string, std::string>> cases;  // description, bytes
    for (std::size_t s = 0; s < seeds.size(); ++s) {
        const std::string& bytes = seeds[s];
        // End of the header and records, from the low two bytes of the position count at offset
        // 16. That is 48, 96 and 72 bytes for the three seeds. The casts to unsigned char keep a
        // byte of 0x80 or more from turning negative.
        const std::size_t records = 24 + 24 * static_cast<std::size_t>(static_cast<unsigned char>(bytes[16]) |
                                                                       static_cast<unsigned char>(bytes[17]) << 8);
        // Takes in the empty file at n = 0 and stops one byte short of the whole seed.
        for (std::size_t n = 0; n < bytes.size(); ++n) cases.push_back({"cut at " + std::to_string(n), bytes.substr(0, n)});
        for (std::size_t at = 0; at < records; ++at)
            for (const unsigned char v : {0x00, 0x7F, 0xFF}) {
                std::string b = bytes;
                b[at] = static_cast<char>(v);
                cases.push_back({"byte " + std::to_string(at) + " = " + std::to_string(v), b});
            }
        // Steps by one byte, not four, so the words also straddle neighbouring fields. The bound
        // keeps putU32 inside the records.
        for (std::size_t at = 0; at + 4 <= records; ++at)
            for (const std::uint32_t v : {0xFFFFFFFFu, 0x7FFFFFFFu, 0u}) {
                std::string b = bytes;
                putU32(b, at, v);
                cases.push_back({"word at " + std::to_string(at) + " = " + std::to_string(v), b});
            }
    }
    // The fixed seed makes the engine yield the same numbers on each run, so a failing description
    // can be reproduced.
    std::mt19937 random(20261218);
    const std::size_t fixedCases = cases.size();
    // Makes sure the fixed cases leave room for random ones, as the loop below runs only up to
    // 20000 in total.
    ASSERT_LT(fixedCases, 20000u);
    while (cases.size() < 20000) {
        std::string b = seeds[random() % seeds.size()];
        // Two to seven bytes; the same byte may be hit more than once.
        const int changes = 2 + static_cast<int>(random() % 6);
        for (int k = 0; k < changes; ++k) {
            // Mostly the header and records, where the rules are.
            const std::size_t span = random() % 4 == 0 ? b.size() : std::min<std::size_t>(b.size(), 96);
            b[random() % span] = static_cast<char>(random());
        }
        // About one case in eight also changes length, to anything from empty up to seven bytes
        // longer, with 0xAB as the filler.
        if (random() % 8 == 0) b.resize(random() % (b.size() + 8), '\xAB');
        cases.push_back({"random change " + std::to_string(cases.size() - fixedCases), b});
    }
    for (const auto& [description, bytes] : cases) {
        const std::string fault = faultParsing(bytes);
        ASSERT_TRUE(fault.empty()) << description << ": " << fault;
    }
}

}  // namespace
}  // namespace fuzzmoor::test
