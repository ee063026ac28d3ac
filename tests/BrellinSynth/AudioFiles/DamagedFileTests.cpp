// Damaged and crafted input files: whatever a header claims, a load either
// succeeds with no more samples than the file can hold or ends in a typed
// error. Each valid file made here is truncated at every length and has its
// header bytes overwritten, field by field and at seeded random places.
#include "BrellinSynth/AudioFiles/BrellinBufferFiles.h"
#include "BrellinSynth/AudioFiles/BrellinBufferIOError.h"
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "BrellinSynth/AudioFiles/WavFileWriter.h"
#include "tests/BrellinSynth/AudioFiles/RiffTestBytes.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <random>
#include <string>
#include <vector>

using brellin::AudioFileFormat;
using brellin::BrellinBuffer;
using brellin::BrellinBufferIOError;
using brellin::WavFileError;
using brellin::WavFileReader;

using namespace brellin;

namespace fuzzmoor::test {
namespace fs = std::filesystem;

namespace {

constexpr int fixtureFrames = 24;
constexpr int fixtureChannels = 2;

std::vector<float> rampSamples(int frames, int channels) {
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(static_cast<int>(i % 17) - 8) / 16.0f;
    return samples;
}

// A file written by libsndfile itself, for the layouts our own writers do not make.
std::string libsndfileBytes(const fs::path& path, int format) {
    SF_INFO info{};
    info.channels = fixtureChannels;
    info.samplerate = 44100;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return {};
    const auto samples = rampSamples(fixtureFrames, fixtureChannels);
    sf_writef_float(file, samples.data(), fixtureFrames);
    sf_close(file);
    return readFileBytes(path);
}

std::string bufferFileBytes(const fs::path& path, AudioFileFormat format) {
    BrellinBuffer buffer(fixtureFrames, fixtureChannels);
    const auto samples = rampSamples(fixtureFrames, fixtureChannels);
    const std::vector<double> values(samples.begin(), samples.end());
    buffer.setRangeValues(values, 0);
    brellin::write(buffer, path, format, 44100);
    return readFileBytes(path);
}

std::string wavWriterBytes(const fs::path& path, brellin::WavEncoding encoding) {
    {
        brellin::WavFileWriter writer(path, fixtureChannels, 44100, encoding);
        const auto samples = rampSamples(fixtureFrames, fixtureChannels);
        writer.write(samples.data(), fixtureFrames);
        writer.finalize();
    }
    return readFileBytes(path);
}

struct Fixture {
    std::string name;
    std::string bytes;
    // Uncompressed samples take at least a byte each, so a load of such a
    // file can never hold more samples than the file has bytes.
    bool plainSamples;
    bool wave;  // our own WAV reader takes it too
};

std::vector<Fixture> makeFixtures(const TempFolder& folder) {
    const auto scratch = folder / "fixture";
    std::vector<Fixture> fixtures = {
        {"wav int16 (ours)", wavWriterBytes(scratch, brellin::WavEncoding::int16), true, true},
        {"wav int24 (ours)", wavWriterBytes(scratch, brellin::WavEncoding::int24), true, true},
        {"wav float (ours)", wavWriterBytes(scratch, brellin::WavEncoding::float32), true, true},
        {"wav float (service)", bufferFileBytes(scratch, AudioFileFormat::wavFloat32), true, true},
        {"wav extensible int24", libsndfileBytes(scratch, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24), true, true},
        {"rf64 float", bufferFileBytes(scratch, AudioFileFormat::rf64Float32), true, false},
        {"rf64 int24", bufferFileBytes(scratch, AudioFileFormat::rf64Int24), true, false},
        {"aiff float", bufferFileBytes(scratch, AudioFileFormat::aiffFloat32), true, false},
        {"aiff int16", libsndfileBytes(scratch, SF_FORMAT_AIFF | SF_FORMAT_PCM_16), true, false},
        {"caf float", bufferFileBytes(scratch, AudioFileFormat::cafFloat32), true, false},
    };
    // Compressed: the header's length says nothing the file's size can check.
    if (auto flac = libsndfileBytes(scratch, SF_FORMAT_FLAC | SF_FORMAT_PCM_16); !flac.empty())
        fixtures.push_back({"flac", std::move(flac), false, false});
    return fixtures;
}

// Where the samples of `bytes` begin, near enough: the end of the header
// region that the field mutations walk.
std::size_t headerLength(const std::string& bytes) {
    const std::size_t sampleBytes = fixtureFrames * fixtureChannels;  // at least a byte each
    return bytes.size() > sampleBytes ? std::min<std::size_t>(bytes.size() - sampleBytes, 160) : bytes.size();
}

// Loads `path` every way a user can and checks the outcome. Returns a
// description of the first fault, or an empty string.
std::string faultLoading(const fs::path& path, std::size_t fileBytes, const Fixture& fixture) {
    // Compressed frames may decode to more than the file's bytes, but never
    // to more than the handful of blocks a file this small holds.
    const std::int64_t sampleCap =
        fixture.plainSamples ? static_cast<std::int64_t>(fileBytes) : std::int64_t{1} << 22;
    try {
        const auto buffer = brellin::loadAllChannels(path, true);
        if (buffer->count() > 1 && buffer->totalSampleCount() > sampleCap)
            return "a buffer of " + std::to_string(buffer->totalSampleCount()) + " samples from " +
                   std::to_string(fileBytes) + " bytes";
    } catch (const BrellinBufferIOError&) {
    } catch (const std::exception& error) {
        return std::string("load threw an untyped ") + error.what();
    }

    if (!fixture.wave) return {};
    try {
        WavFileReader reader(path);
        if (reader.frameCount() * reader.bytesPerFrame() > static_cast<std::int64_t>(fileBytes))
            return "the WAV reader claims " + std::to_string(reader.frameCount()) + " frames";
        std::int64_t frames = 0;
        for (;;) {
            const auto samples = reader.read(7);
            if (samples.empty()) break;
            frames += static_cast<std::int64_t>(samples.size()) / reader.channels();
        }
        if (frames != reader.frameCount()) return "the WAV reader read " + std::to_string(frames) + " frames";
    } catch (const WavFileError&) {
    } catch (const std::exception& error) {
        return std::string("the WAV reader threw an untyped ") + error.what();
    }
    return {};
}

// Runs `check` on every variant of the fixture the mutations make.
void forEachDamagedCopy(const Fixture& fixture, const std::function<void(const std::string&, const std::string&)>& check) {
    const std::string& bytes = fixture.bytes;
    const std::size_t header = headerLength(bytes);
    for (std::size_t length = 0; length < bytes.size(); length += length < header ? 1 : 7)
        check("cut at " + std::to_string(length), bytes.substr(0, length));

    const std::uint8_t byteValues[] = {0x00, 0x7F, 0xFF};
    for (std::size_t at = 0; at < header; ++at)
        for (const auto value : byteValues) {
            auto copy = bytes;
            copy[at] = static_cast<char>(value);
            check("byte " + std::to_string(at) + " = " + std::to_string(value), copy);
        }

    // Size and count fields in either byte order, 16 to 64 bits wide; every
    // container here keeps its fields at even offsets.
    const std::string words[] = {std::string(4, '\xFF'), std::string("\xFF\xFF\xFF\x7F", 4),
                                 std::string("\x7F\xFF\xFF\xFF", 4), std::string(8, '\xFF'),
                                 std::string("\x00\x00\x01\x00\x00\x00\x00\x00", 8), std::string(4, '\0')};
    for (std::size_t at = 0; at < header; at += 2)
        for (const auto& word : words) {
            if (at + word.size() > bytes.size()) continue;
            auto copy = bytes;
            copy.replace(at, word.size(), word);
            check("word at " + std::to_string(at), copy);
        }

    std::mt19937 random(20261216);  // fixed: every run tries the same files
    for (int round = 0; round < 150; ++round) {
        auto copy = bytes;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) copy[random() % header] = static_cast<char>(random() & 0xFF);
        check("random round " + std::to_string(round), copy);
    }
}

}  // namespace

TEST(DamagedAudioFileTest, EveryDamagedHeaderLoadsSanelyOrFailsWithATypedError) {
    TempFolder folder;
    const auto fixtures = makeFixtures(folder);
    const auto path = folder / "damaged";
    for (const auto& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        ASSERT_FALSE(fixture.bytes.empty());
        // The undamaged file loads in full both ways.
        writeFileBytes(path, fixture.bytes);
        ASSERT_EQ(brellin::loadAllChannels(path, false)->count(), fixtureFrames);
        if (fixture.wave) {
            ASSERT_EQ(WavFileReader(path).frameCount(), fixtureFrames);
        }

        int faults = 0;
        forEachDamagedCopy(fixture, [&](const std::string& what, const std::string& copy) {
            if (faults >= 5) return;  // enough to show it; keep the log short
            writeFileBytes(path, copy);
            if (const auto fault = faultLoading(path, copy.size(), fixture); !fault.empty()) {
                ++faults;
                ADD_FAILURE() << what << ": " << fault;
            }
        });
    }
}

TEST(DamagedAudioFileTest, ACompressedFileClaimingBillionsOfFramesLoadsWhatItHolds) {
    TempFolder folder;
    const auto path = folder / "claims.flac";
    auto bytes = libsndfileBytes(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    if (bytes.empty()) GTEST_SKIP() << "libsndfile was built without FLAC";
    // "fLaC", then the stream-info block whose last 36 bits of its first 18
    // bytes are the total frame count: claim the most there is.
    ASSERT_EQ(bytes.substr(0, 4), "fLaC");
    bytes[21] = static_cast<char>(bytes[21] | 0x0F);
    bytes.replace(22, 4, std::string(4, '\xFF'));
    writeFileBytes(path, bytes);

    const auto buffer = brellin::loadAllChannels(path, false);
    EXPECT_EQ(buffer->count(), fixtureFrames);
    EXPECT_EQ(buffer->channelCount(), fixtureChannels);
    EXPECT_EQ((*buffer)[1], static_cast<double>(rampSamples(fixtureFrames, fixtureChannels)[1]));
    const auto one = brellin::load(path, 1, false);
    EXPECT_EQ(one->count(), fixtureFrames);

    // Filling a longer buffer: what the file did not deliver is silence, not
    // what the buffer held before, and it does not count towards the peak.
    BrellinBuffer longer(fixtureFrames * 4, 1);
    longer.setRangeValues(std::vector<double>(fixtureFrames * 4, 3.0), 0);
    brellin::fill(longer, path, 0, true);
    double peak = 0;
    for (std::int64_t i = 0; i < fixtureFrames; ++i) peak = std::max(peak, std::abs(longer[i]));
    EXPECT_EQ(peak, 1.0);
    for (std::int64_t i = fixtureFrames; i < longer.count(); ++i) ASSERT_EQ(longer[i], 0.0) << "frame " << i;
}

}  // namespace fuzzmoor::test
