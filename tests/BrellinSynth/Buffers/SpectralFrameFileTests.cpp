// The spectral frame file: bytes as the format lays them out (read back by
// od and checked against files another program wrote), round trips bit for
// bit, damaged and hostile files refused with their typed errors, a mutation
// fuzz over the committed seed files, and saves that fail without harming
// the file they were to replace.
#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Buffers/SpectralFrameBuffer.h"
#include "BrellinSynth/Buffers/SpectralFrameFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SoxTools.h"
#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

namespace fs = std::filesystem;

// The folder of committed seed files comes from a macro that the build has to define.
const fs::path fixtures = FUZZMOOR_SPECTRAL_FIXTURES;

/// Overwrites the file at `path` with `bytes`, then cuts it to their length:
/// never truncated to nothing first, which on some file systems flushes the
/// file to disk at its close (a fuzz rewrites one file twenty thousand times).
void writeBytes(const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    // The ASSERT macros return from this helper alone, so after a failed write the calling test is
    // marked failed but still runs on.
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    ::close(fd);
}

// Comparing bits instead of floats lets a NaN equal itself and keeps -0 apart from +0, which a
// bit-for-bit round trip needs.
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

/// Every stored value of slot `i` in file order: DC, Nyquist, magnitudes, phases.
std::vector<std::uint32_t> recordBits(const SpectralFrameBuffer& frames, int i) {
    // The loops start at bin 1 because element 0 of both arrays belongs to no bin. The result has
    // 2 + 2 * (N/2 - 1) = N values, so 8 for N = 8, the same count as a frame in the file.
    std::vector<std::uint32_t> bits = {bitsOf(frames.dc(i)), bitsOf(frames.nyquist(i))};
    for (int k = 1; k < frames.halfSize(); ++k) bits.push_back(bitsOf(frames.magnitudes(i)[k]));
    for (int k = 1; k < frames.halfSize(); ++k) bits.push_back(bitsOf(frames.phases(i)[k]));
    return bits;
}

/// A recording of `count` slots whose values differ everywhere, negative DC
/// and Nyquist among them; `written` of them counted.
std::shared_ptr<SpectralFrameBuffer> recording(int n, int count, int written, double rate = 48000.0) {
    // The hop follows from the size: 2048 gives 512 and 64 gives 16, the values the tests below
    // expect to read back.
    auto frames = std::make_shared<SpectralFrameBuffer>(n, n / 4, count, rate);
    SpectralBuffer frame(n);
    for (int i = 0; i < count; ++i) {
        frame.setDcValue(-0.125f * float(i + 1));
        // Odd slots get a negative Nyquist value and even ones a positive one or 0, so a lost sign
        // shows up whichever way it is lost.
        frame.setNyquistValue(i % 2 != 0 ? -0.0625f * float(i) : 0.03125f * float(i));
        for (int k = 1; k < n / 2; ++k) {
            frame.magnitudes()[k] = float(i) + 0.001f * float(k);
            frame.phases()[k] = std::sin(float(i * 31 + k)) * 3.0f;
        }
        frames->writeFrame(frame, i);
    }
    // Slots from `written` up still hold their data. A save that ignored the count would therefore
    // write real frames and be caught by the file size.
    frames->setFramesWritten(written);
    return frames;
}

void expectSameFrames(const SpectralFrameBuffer& a, const SpectralFrameBuffer& b, int count) {
    // Stops at the first differing frame, as later ones would add nothing but noise. The caller
    // must pass a count that both recordings hold.
    for (int i = 0; i < count; ++i) ASSERT_EQ(recordBits(a, i), recordBits(b, i)) << "frame " << i;
}

// Hands the caught error back by value so that a test can compare it whole or ask for its kind and
// version.
SpectralFileError readError(const fs::path& path) {
    try {
        (void)readSpectralFrameFile(path);
    } catch (const SpectralFileError& error) {
        return error;
    }
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and some error is returned to satisfy the signature. The test has failed by then, whatever
    // the caller compares.
    ADD_FAILURE() << path << " read without an error";
    return SpectralFileError::invalidMagic(path);
}

/// The 40 header bytes, with the fields given.
std::string header(std::uint32_t n, std::uint32_t hop, std::uint32_t count, double rate = 48000.0,
                   std::uint32_t version = 1) {
    // The fields lie at fixed offsets: magic at 0, version at 4, FFT size at 8, hop at 12, frame
    // count at 16, sample rate at 20 and reserved bytes from 28 to 39. The order of the put calls
    // is what sets these offsets.
    std::string bytes = "BRSF";
    const auto put = [&](std::uint64_t value, int size) {
        // Writes the low byte first whatever the byte order of the host: 2048 is 0x800 and becomes
        // 00 08 00 00.
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(version, 4);
    put(n, 4);
    put(hop, 4);
    put(count, 4);
    // The rate goes through its 64-bit pattern, so it gets the same byte order as the integers and
    // keeps its exact value.
    put(std::bit_cast<std::uint64_t>(rate), 8);
    bytes.append(12, '\0');
    return bytes;
}

// ---- The committed seed files -----------------------------------------------------

/// The script's value(frame, element, n).
float fixtureValue(int frame, int element, int n) {
    // Elements follow the file order. For n = 8, element 0 is DC, 1 is Nyquist, 2 to 4 are the
    // magnitudes of bins 1 to 3, and 5 to 7 are their phases. Every value is a multiple of 1/8
    // small enough to be exact in a float, so the bits can be compared.
    const int half = n / 2;
    if (element == 0) return -0.5f * float(frame + 1);
    if (element == 1) return 0.25f * float(frame + 1) * (frame % 2 != 0 ? -1.0f : 1.0f);
    if (element <= half) return float(frame + 1) + float(element - 1) / 8.0f;
    // Gives phases from -1.5 to 1.5. For frame 1, element 6 and n = 8: (7 + 2 * 3) % 13 - 6 = -6,
    // times 0.25 is -1.5.
    return float((frame * 7 + (element - half) * 3) % 13 - 6) * 0.25f;
}

TEST(SpectralFrameFileTest, TheSeedFilesReadAsTheirScriptWroteThem) {
    struct Case {
        const char* name;
        int n, hop, frameCount, framesWritten;
        double rate;
    };
    // In cut.brsf the header claims 10 frames and 7 can be read, so the frame count and the
    // written count differ there. In the other files they agree.
    for (const Case& c : {Case{"n4.brsf", 4, 1, 3, 3, 44100.0}, Case{"n8.brsf", 8, 2, 5, 5, 48000.0},
                          Case{"n1024.brsf", 1024, 256, 2, 2, 96000.0}, Case{"cut.brsf", 8, 2, 10, 7, 48000.0},
                          Case{"trailing.brsf", 8, 2, 4, 4, 48000.0}}) {
        SCOPED_TRACE(c.name);
        const auto frames = readSpectralFrameFile(fixtures / c.name);
        EXPECT_EQ(frames->fftSize(), c.n);
        EXPECT_EQ(frames->hopSize(), c.hop);
        EXPECT_EQ(frames->frameCount(), c.frameCount);
        EXPECT_EQ(frames->framesWritten(), c.framesWritten);
        EXPECT_EQ(frames->sampleRate(), c.rate);
        const int h = c.n / 2;
        for (int i = 0; i < c.frameCount; ++i) {
            std::vector<std::uint32_t> expected;
            // Slots past the written count must hold zero bits, so a claimed but absent frame
            // reads as silence.
            for (int e = 0; e < c.n; ++e) expected.push_back(i < c.framesWritten ? bitsOf(fixtureValue(i, e, c.n)) : 0u);
            ASSERT_EQ(recordBits(*frames, i), expected) << "frame " << i << " (H " << h << ")";
        }
    }
}

// ---- Writing and reading back ------------------------------------------------------

TEST(SpectralFrameFileTest, ARecordingComesBackBitForBitAndOdReadsTheLayout) {
    TempFolder folder;
    const auto path = folder / "chord.brsf";
    auto frames = recording(2048, 100, 100);
    // Values no arithmetic would keep: their bits must survive.
    frames->setFramesWritten(100);
    {
        // This frame replaces the last slot, 99, after the recording is filled, so the special
        // values sit at the very end of the file.
        SpectralBuffer odd(2048);
        odd.setDcValue(-std::numeric_limits<float>::infinity());
        // A NaN with its own payload bits. A reader or writer that did arithmetic on the value
        // could change the payload, and a float comparison would not tell.
        odd.setNyquistValue(std::bit_cast<float>(0x7FC12345u));
        odd.magnitudes()[1] = std::numeric_limits<float>::infinity();
        odd.phases()[2] = -0.0f;
        frames->writeFrame(odd, 99);
    }
    writeSpectralFrameFile(*frames, path);
    // 40 header bytes plus 100 frames of 2048 four-byte values, 819240 bytes in all: no padding
    // and no trailer.
    EXPECT_EQ(fs::file_size(path), 40u + 100u * 4u * 2048u);
    const auto back = readSpectralFrameFile(path);
    EXPECT_EQ(back->fftSize(), 2048);
    EXPECT_EQ(back->hopSize(), 512);
    EXPECT_EQ(back->frameCount(), 100);
    EXPECT_EQ(back->framesWritten(), 100);
    EXPECT_EQ(back->sampleRate(), 48000.0);
    expectSameFrames(*frames, *back, 100);

    // Reads the file with a program that shares no code with the reader or the writer, so a
    // mistake made the same way in both still shows. The option -A n leaves out the address
    // column, which would otherwise appear among the words.
    const auto od = [&](const std::string& arguments) {
        const CommandOutput out = runCommand("od -A n " + arguments + " " + quoted(path), false);
        EXPECT_EQ(out.status, 0);
        std::vector<std::string> words;
        std::string word;
        // The added space ends the last word. Line breaks separate words too, because od spreads
        // longer output over several lines.
        for (const char ch : out.text + " ") {
            if (ch == ' ' || ch == '\n') {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word.push_back(ch);
            }
        }
        return words;
    };
    EXPECT_EQ(od("-t c -N 4"), (std::vector<std::string>{"B", "R", "S", "F"}));
    // Four 32-bit fields from offset 4: version, FFT size, hop and frame count. od decodes them in
    // the byte order of the host, so these expectations need a little-endian machine.
    EXPECT_EQ(od("-t u4 -j 4 -N 16"), (std::vector<std::string>{"1", "2048", "512", "100"}));
    EXPECT_EQ(od("-t f8 -j 20 -N 8"), (std::vector<std::string>{"48000"}));
    // Twelve bytes after the header are the first three floats of frame 0: DC, Nyquist and the
    // magnitude of bin 1.
    const auto first = od("-t f4 -j 40 -N 12");
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(std::stof(first[0]), frames->dc(0));
    EXPECT_EQ(std::stof(first[1]), frames->nyquist(0));
    // The magnitude here is 0.001, which has no exact binary form, so its printed digits may be
    // rounded. The two values before it, -0.125 and 0, print exactly and are compared exactly.
    EXPECT_FLOAT_EQ(std::stof(first[2]), frames->magnitudes(0)[1]);
    EXPECT_EQ(od("-t x1 -j 28 -N 12"), std::vector<std::string>(12, "00"));
}

TEST(SpectralFrameFileTest, OnlyWrittenFramesAreSavedAndAnEmptyRecordingSavesAnUnreadableHeader) {
    TempFolder folder;
    const auto path = folder / "part.brsf";
    const auto frames = recording(64, 100, 40);
    writeSpectralFrameFile(*frames, path);
    // 40 + 40 * 4 * 64 = 10280 bytes: the 60 uncounted slots are left out although they hold data.
    EXPECT_EQ(fs::file_size(path), 40u + 40u * 4u * 64u);
    const auto back = readSpectralFrameFile(path);
    EXPECT_EQ(back->frameCount(), 40);
    EXPECT_EQ(back->framesWritten(), 40);
    expectSameFrames(*frames, *back, 40);

    frames->setFramesWritten(0);
    writeSpectralFrameFile(*frames, path);
    // With nothing counted the save still succeeds and writes the 40 header bytes with a frame
    // count of 0. It also replaces the 40-frame file left by the save above.
    EXPECT_EQ(readFileBytes(path), header(64, 16, 0));
    EXPECT_EQ(readError(path).kind(), SpectralFileError::Kind::invalidHeader);
}

// ---- Damaged and hostile files -----------------------------------------------------

TEST(SpectralFrameFileTest, DamagedAndHostileFilesGiveTheirTypedErrors) {
    TempFolder folder;
    // Each of the 8 floats of this frame has the bits 0x01010101, a tiny non-zero number, so bytes
    // taken from the file can be told from zeroed memory.
    const std::string frame(4 * 8, '\x01');
    const auto path = folder / "damaged.brsf";
    const auto unopenable = SpectralFileError::cannotOpenFile(path, "");
    struct Case {
        const char* name;
        std::string bytes;
        SpectralFileError expected;
    };
    std::string badMagic = header(8, 2, 1) + frame;
    // Changes the fourth letter alone, so a reader that compared fewer than four bytes would miss
    // it.
    badMagic[3] = 'G';
    // Most cases break one field of a valid header. A 39-byte file counts as bad magic even though
    // its first four bytes are right. Size 6 comes with exactly 4 * 6 bytes of data, so the size
    // itself is what gets refused. The last two claim far more than the 32 bytes present:
    // 0xFFFFFFFF frames of 32 bytes are about 137 GB, and 4 frames of 2^24 values are 256 MiB.
    // They must be refused from the header, before memory is taken for them.
    const Case cases[] = {
        {"39 bytes", header(8, 2, 1).substr(0, 39), SpectralFileError::invalidMagic(path)},
        {"another magic", badMagic, SpectralFileError::invalidMagic(path)},
        {"version 2", header(8, 2, 1, 48000.0, 2) + frame, SpectralFileError::unsupportedVersion(path, 2)},
        {"FFT size 6", header(6, 2, 1) + std::string(24, '\0'), SpectralFileError::invalidHeader(path, "")},
        {"FFT size 2", header(2, 1, 1) + frame, SpectralFileError::invalidHeader(path, "")},
        {"FFT size 2^25", header(1u << 25, 2, 1) + frame, SpectralFileError::invalidHeader(path, "")},
        {"hop 0", header(8, 0, 1) + frame, SpectralFileError::invalidHeader(path, "")},
        {"frame count 0", header(8, 2, 0) + frame, SpectralFileError::invalidHeader(path, "")},
        {"billions of frames", header(8, 2, 0xFFFFFFFFu) + frame, SpectralFileError::invalidHeader(path, "")},
        {"large frames, one present", header(1u << 24, 2, 4) + frame, SpectralFileError::invalidHeader(path, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases reuse one path because the expected errors were built with it and the message
        // must name it.
        writeBytes(path, c.bytes);
        const SpectralFileError error = readError(path);
        EXPECT_EQ(error, c.expected) << error.what();
        EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    }
    // The file still holds the last case of the loop, whose fault is in its sizes, and such an
    // error reports version 0.
    EXPECT_EQ(readError(path).version(), 0u);
    writeBytes(path, header(8, 2, 1, 48000.0, 2) + frame);
    EXPECT_EQ(readError(path).version(), 2u);

    // Accepted as they stand: odd sample rates, reserved bytes, a few frames missing.
    for (const double rate : {0.0, -1.0}) {
        writeBytes(path, header(8, 2, 1, rate) + frame);
        EXPECT_EQ(readSpectralFrameFile(path)->sampleRate(), rate);
    }
    std::string reserved = header(8, 2, 1) + frame;
    // Fills the reserved bytes 28 to 39 with a non-zero pattern. The reader has to ignore them.
    std::memset(reserved.data() + 28, 0xA5, 12);
    writeBytes(path, reserved);
    EXPECT_EQ(readSpectralFrameFile(path)->framesWritten(), 1);
    // The reader fills its recording in place: what the file does not hold
    // (the partial and missing frames, every bin-0 element) must read zero,
    // not whatever the memory held before.
    writeBytes(path, header(8, 2, 3) + frame + frame.substr(0, 5));
    // The header claims 3 frames, but the file holds one whole frame and 5 bytes of the second.
    // Just the whole one is counted, and the partial one must leave no trace in slot 1.
    const auto cut = readSpectralFrameFile(path);
    EXPECT_EQ(cut->framesWritten(), 1);
    EXPECT_EQ(recordBits(*cut, 0), std::vector<std::uint32_t>(8, 0x01010101u));
    for (const int i : {1, 2}) EXPECT_EQ(recordBits(*cut, i), std::vector<std::uint32_t>(8, 0u)) << "frame " << i;
    for (const int i : {0, 1, 2}) EXPECT_EQ(cut->magnitudes(i)[0] + cut->phases(i)[0], 0.0f) << "frame " << i;

    // Nothing to read, and nothing to wait on.
    const auto fifo = folder / "fifo.brsf";
    // Opening a FIFO for reading normally blocks until a writer appears. A reader that did so here
    // would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A folder can be opened for reading on POSIX systems, so a reader has to look at what kind of
    // file it got as well as whether the open worked.
    for (const fs::path& p : {folder / "missing.brsf", folder.path(), fifo}) {
        SCOPED_TRACE(p);
        const SpectralFileError error = readError(p);
        EXPECT_EQ(error, unopenable) << error.what();
    }
}

// Every case of the fuzz either fails with the file's own error or gives a
// recording no larger than the bound on a reader's memory.
TEST(SpectralFrameFileTest, MutatedSeedFilesLoadWithinBoundsOrFailWithTheirError) {
    TempFolder folder;
    const auto path = folder / "mutated.brsf";
    std::vector<std::string> seeds;
    for (const char* name : {"n4.brsf", "n8.brsf", "n1024.brsf", "cut.brsf", "trailing.brsf"})
        seeds.push_back(readFileBytes(fixtures / name));
    int cases = 0, loaded = 0;
    // Runs one case. An ASSERT in here leaves the lambda, not the test, so the remaining cases
    // still run.
    const auto check = [&](const std::string& bytes) {
        ++cases;
        writeBytes(path, bytes);
        // Just the file's own error type is caught. Anything else, such as a failed allocation or
        // a length error, leaves the lambda and fails the test.
        try {
            const auto frames = readSpectralFrameFile(path);
            ++loaded;
            // Cannot wrap below zero for a file that loaded, because anything shorter than the
            // 40-byte header is refused.
            const std::uint64_t present = bytes.size() - 40;
            const std::uint64_t claimed = std::uint64_t(frames->frameCount()) * 4u * std::uint64_t(frames->fftSize());
            // A recording may take twice the data bytes present or 16 MiB, whichever is more. A
            // small file may thus claim some missing frames, but a few bytes cannot make the
            // reader allocate gigabytes.
            ASSERT_LE(claimed, std::max<std::uint64_t>(2 * present, 16u << 20)) << "case " << cases;
            ASSERT_LE(std::uint64_t(frames->framesWritten()) * 4u * std::uint64_t(frames->fftSize()), present);
        } catch (const SpectralFileError&) {
        }
    };
    // Values are drawn from the generator with % instead of a standard distribution, whose results
    // may differ between libraries. mt19937 itself gives the same sequence everywhere.
    std::mt19937 random(20261218);  // fixed: every run tries the same files
    constexpr int total = 20000;
    for (const std::string& seed : seeds) {
        // Cuts the seed at each length from nothing up to the bare header without frames.
        for (std::size_t length = 0; length <= 40; ++length) check(seed.substr(0, length));
        for (std::size_t at = 0; at < 40; ++at)
            for (const char value : {'\x00', '\x7F', '\xFF'}) {
                std::string copy = seed;
                copy[at] = value;
                check(copy);
            }
        // Steps byte by byte, so the 32-bit words land across field borders as well as on whole
        // fields. The last start is 36.
        for (std::size_t at = 0; at + 4 <= 40; ++at)
            for (const std::uint32_t word : {0xFFFFFFFFu, 0x7FFFFFFFu, 0u}) {
                std::string copy = seed;
                for (int i = 0; i < 4; ++i) copy[at + i] = static_cast<char>((word >> (8 * i)) & 0xFF);
                check(copy);
            }
    }
    // The systematic cases come to 41 + 40 * 3 + 37 * 3 = 272 per seed, 1360 for the five. Random
    // ones fill up the remaining 18640.
    while (cases < total) {
        std::string copy = seeds[random() % seeds.size()];
        const int changes = 2 + static_cast<int>(random() % 6);
        for (int i = 0; i < changes; ++i) {
            // Mostly the header, where the claims are.
            const std::size_t span = random() % 4 == 0 ? copy.size() : std::min<std::size_t>(copy.size(), 40);
            copy[random() % span] = static_cast<char>(random() & 0xFF);
        }
        // One case in eight is also cut to a random length, possibly to nothing. This comes after
        // the byte changes, which need a non-empty string to index.
        if (random() % 8 == 0) copy.resize(random() % (copy.size() + 1));
        check(copy);
    }
    EXPECT_EQ(cases, total);
    // Guards the fuzz itself: if every file were refused, the bounds above would never be tested.
    EXPECT_GT(loaded, 0);
}

// ---- Failed saves --------------------------------------------------------------------

TEST(SpectralFrameFileTest, AFailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
    TempFolder folder;
    const auto path = folder / "kept.brsf";
    // Not a valid recording, so even a partly overwritten file would be noticed by its bytes.
    writeBytes(path, "the previous recording");
    const auto frames = recording(16, 8, 8);
    // The text is asked of the system because the wording for ENOSPC differs between platforms.
    const std::string expectedText = std::error_code(ENOSPC, std::system_category()).message();
    struct Case {
        const char* name;
        SpectralFileWriteStep step;
        int frame;
    };
    // Steps that belong to no single frame are reported with frame -1, and the hook below relies
    // on that to match them.
    for (const Case& c : {Case{"frame 3", SpectralFileWriteStep::writeFrame, 3},
                          Case{"flush", SpectralFileWriteStep::flush, -1},
                          Case{"close", SpectralFileWriteStep::close, -1},
                          Case{"rename", SpectralFileWriteStep::rename, -1}}) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        // The hook is asked before a step takes effect as far as the caller can see: it returns 0
        // to let the step go on, or an errno value to make it fail with that error.
        const SpectralFileWriteOptions options{.injectFailure = [&](SpectralFileWriteStep step, int frame) {
            ++calls;
            return step == c.step && frame == c.frame ? ENOSPC : 0;
        }};
        try {
            writeSpectralFrameFile(*frames, path, options);
            ADD_FAILURE() << "saved";
        } catch (const SpectralFileError& error) {
            EXPECT_EQ(error, SpectralFileError::ioFailure(path, expectedText)) << error.what();
        }
        // More than one call shows that the save had passed an earlier step before the failing
        // one, so there was something to clean up.
        EXPECT_GT(calls, 1);
        EXPECT_EQ(readFileBytes(path), "the previous recording");
        // One entry means the kept file alone. A temporary left behind would make it two.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
    }

    try {
        // The parent folder does not exist, so the save fails when it creates its file, which has
        // a kind of its own apart from ioFailure.
        writeSpectralFrameFile(*frames, folder / "no such folder" / "x.brsf");
        ADD_FAILURE() << "saved";
    } catch (const SpectralFileError& error) {
        EXPECT_EQ(error.kind(), SpectralFileError::Kind::cannotCreateFile) << error.what();
    }
    // And a save that goes through replaces the file.
    writeSpectralFrameFile(*frames, path);
    expectSameFrames(*frames, *readSpectralFrameFile(path), 8);
}

}  // namespace
}  // namespace fuzzmoor::test
