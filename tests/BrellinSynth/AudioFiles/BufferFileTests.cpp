/*
 * Checks loading, filling and writing of sample buffers by making small audio files in a temporary
 * folder, running one call and comparing samples, rate, error value or folder contents. Input
 * files come from the platform writer, from libsndfile directly or from edited bytes, so loading
 * is judged apart from the buffer code's own writing. Comparisons are exact where the values fit a
 * float without rounding, and tolerances appear where samples pass through integers. Expected
 * throws are turned into error values by ioErrorOf, so kind and payload are compared together. The
 * tests share no state, and those that touch the disk own their folder.
 */
#include "BrellinSynth/AudioFiles/BrellinBufferFiles.h"
#include "BrellinSynth/AudioFiles/BrellinBufferIOError.h"
#include "BrellinSynth/AudioFiles/RF64Writer.h"
#include "Platform/AudioFile/SoundFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using brellin::AudioFileFormat;
using brellin::BrellinBuffer;
using brellin::BrellinBufferIOError;
using platform::SoundFileContainer;
using platform::SoundFileEncoding;

using namespace brellin;

namespace fuzzmoor::test {
namespace fs = std::filesystem;

namespace {

// Writes interleaved float frames through the file service, as a fixture
// independent of the buffer code under test.
void writeSoundFile(const fs::path& path, const std::vector<float>& samples, int channels, double rate,
                    SoundFileEncoding encoding = SoundFileEncoding::float32) {
    // A failed ASSERT leaves this helper only, not the calling test, which then runs on with
    // whatever file exists.
    platform::SoundFileWriter writer;
    ASSERT_EQ(writer.create(path, SoundFileContainer::wav, encoding, channels, rate), 0);
    // The count is in frames, not samples: 15000 samples in 3 channels are 5000 frames. An empty
    // vector writes zero frames and still leaves a file with a header, which the empty-file test
    // needs.
    ASSERT_EQ(writer.write(samples.data(), static_cast<std::int64_t>(samples.size()) / channels), 0);
    ASSERT_EQ(writer.close(), 0);
}

// frames x channels samples, each one distinct, all exact in float.
std::vector<float> distinctSamples(int frames, int channels) {
    // The product is taken in int before the cast, so frames times channels must stay within int.
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    // The numerators run from -2000 to 2000, so the values stay within half scale. Frame 1 of
    // channel 2 gives 7 + 26 - 2000 = -1967, stored as -1967 / 4096; the power-of-two divisor is
    // what keeps it exact.
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(f * channels + c)] =
                static_cast<float>(((f * 7 + c * 13) % 4001) - 2000) / 4096.0f;
    return samples;
}

// Copies the samples of all channels in interleaved order, so a whole buffer can be compared with
// ==. That comparison fails wherever a NaN is present, even against an identical NaN.
std::vector<double> contents(const BrellinBuffer& buffer) {
    return std::vector<double>(buffer.data(), buffer.data() + buffer.totalSampleCount());
}

// Widening float to double loses nothing, so the result can be compared exactly with a buffer
// loaded from a float file.
std::vector<double> asDoubles(const std::vector<float>& samples) {
    return std::vector<double>(samples.begin(), samples.end());
}

// Runs the call and hands back the error it threw, by value. Another exception type passes through
// and fails the test by itself.
template <typename Call>
BrellinBufferIOError ioErrorOf(Call&& call) {
    try {
        call();
    } catch (const BrellinBufferIOError& error) {
        return error;
    }
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and a placeholder error returned. The caller's own comparison then still runs.
    ADD_FAILURE() << "no BrellinBufferIOError";
    return BrellinBufferIOError::readFailed(0);
}

std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    // Subfolders are listed too, but not what is in them.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// A file with zero frames still has a rate and a channel count, and both must survive into the
// one-frame buffer.
TEST(BufferFileLoadTest, EmptyFileLoadsAsOneSilentFrameAtTheFilesRate) {
    TempFolder folder;
    writeSoundFile(folder / "mono.wav", {}, 1, 22050);
    writeSoundFile(folder / "stereo.wav", {}, 2, 96000);

    // Normalising is on here because an empty file has no peak: scaling by 0 / 0 would give NaN
    // and fail the check for 0.0.
    const auto all = brellin::loadAllChannels(folder / "mono.wav", true);
    EXPECT_EQ(all->count(), 1);
    EXPECT_EQ(all->channelCount(), 1);
    EXPECT_EQ((*all)[0], 0.0);
    EXPECT_EQ(all->sampleRate(), 22050.0);

    const auto stereo = brellin::loadAllChannels(folder / "stereo.wav", false);
    EXPECT_EQ(stereo->count(), 1);
    EXPECT_EQ(stereo->channelCount(), 2);
    EXPECT_EQ(contents(*stereo), (std::vector<double>{0, 0}));

    // Loading the second channel of an empty stereo file must give a mono buffer, not one with the
    // file's two channels.
    const auto one = brellin::load(folder / "stereo.wav", 1, false);
    EXPECT_EQ(one->count(), 1);
    EXPECT_EQ(one->channelCount(), 1);
    EXPECT_EQ(one->sampleRate(), 96000.0);
}

TEST(BufferFileLoadTest, LoadsEveryChannelOrOneAtTheFilesOwnRate) {
    TempFolder folder;
    const auto samples = distinctSamples(5000, 3);  // more than one read chunk
    writeSoundFile(folder / "three.wav", samples, 3, 44100);

    const auto all = brellin::loadAllChannels(folder / "three.wav", false);
    EXPECT_EQ(all->count(), 5000);
    EXPECT_EQ(all->channelCount(), 3);
    EXPECT_EQ(all->sampleRate(), 44100.0);
    EXPECT_EQ(contents(*all), asDoubles(samples));

    // Frame f of a channel lies at f * 3 + channel in the interleaved fixture, so frame 10 of
    // channel 2 is compared with sample 32.
    for (int channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE(channel);
        const auto one = brellin::load(folder / "three.wav", channel, false);
        ASSERT_EQ(one->count(), 5000);
        EXPECT_EQ(one->channelCount(), 1);
        EXPECT_EQ(one->sampleRate(), 44100.0);
        for (std::int64_t f = 0; f < 5000; ++f)
            ASSERT_EQ((*one)[f], static_cast<double>(samples[static_cast<std::size_t>(f * 3 + channel)])) << f;
    }
}

TEST(BufferFileLoadTest, ChannelsOutsideTheFileOrABufferAreRefused) {
    TempFolder folder;
    writeSoundFile(folder / "stereo.wav", distinctSamples(10, 2), 2, 48000);
    writeSoundFile(folder / "nine.wav", distinctSamples(10, 9), 9, 48000);
    // A new buffer has no sample rate and a successful fill gives it one. The last check of this
    // test relies on that to show that the refused fills changed nothing.
    BrellinBuffer target(10, 1);

    const auto stereo = folder / "stereo.wav";
    const auto nine = folder / "nine.wav";
    // The lambdas capture by reference, so the paths and the target buffer must be declared before
    // this table and outlive it.
    struct Case {
        const char* name;
        std::function<void()> call;
        BrellinBufferIOError expected;
    };
    // Both parts of the error matter: channel 5 of a stereo file must report 5 requested and 2
    // available. Nine channels are refused even when just one of them is asked for, because the
    // limit applies to the file.
    const Case cases[] = {
        {"load channel 2 of 2", [&] { brellin::load(stereo, 2, false); },
         BrellinBufferIOError::channelOutOfRange(2, 2)},
        {"load channel -1", [&] { brellin::load(stereo, -1, false); }, BrellinBufferIOError::channelOutOfRange(-1, 2)},
        {"fill channel 5", [&] { brellin::fill(target, stereo, 5, false); },
         BrellinBufferIOError::channelOutOfRange(5, 2)},
        {"all of nine", [&] { brellin::loadAllChannels(nine, false); }, BrellinBufferIOError::invalidChannelCount(9)},
        {"one of nine", [&] { brellin::load(nine, 0, false); }, BrellinBufferIOError::invalidChannelCount(9)},
        {"fill from nine", [&] { brellin::fill(target, nine, 0, false); },
         BrellinBufferIOError::invalidChannelCount(9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = ioErrorOf(c.call);
        EXPECT_EQ(error, c.expected);
        EXPECT_NE(std::string(error.what()), "");
    }
    // A refused fill leaves the buffer as it was.
    EXPECT_FALSE(target.sampleRate().has_value());
}

TEST(BufferFileLoadTest, NormalisingScalesThePeakToOneAndLeavesSilenceAlone) {
    TempFolder folder;
    // Peak 0.5, reached by a negative sample, on the second channel.
    const std::vector<float> loud = {0.25f, 0.125f, -0.0625f, -0.5f, 0.375f, 0.0f};
    // In frames this is (0.25, 0.125), (-0.0625, -0.5), (0.375, 0), so the left channel peaks at
    // 0.375 and the right at 0.5.
    writeSoundFile(folder / "half.wav", loud, 2, 48000);
    writeSoundFile(folder / "silence.wav", std::vector<float>(6, 0.0f), 2, 48000);

    // All channels share one factor, which keeps their balance: the peak of 0.5 doubles each
    // sample, and the left channel ends at 0.75 rather than 1.
    const auto all = brellin::loadAllChannels(folder / "half.wav", true);
    EXPECT_EQ(contents(*all), (std::vector<double>{0.5, 0.25, -0.125, -1.0, 0.75, 0.0}));
    // One channel is scaled by its own peak.
    const auto left = brellin::load(folder / "half.wav", 0, true);
    // The left channel's peak is 0.375, so 0.25 becomes 2/3, -0.0625 becomes -1/6 and 0.375
    // becomes 1.
    EXPECT_EQ(contents(*left), (std::vector<double>{2.0 / 3.0, -1.0 / 6.0, 1.0}));
    // Two frames longer than the file, so scaling and the zeroed tail are checked together.
    BrellinBuffer filled(5, 1);
    brellin::fill(filled, folder / "half.wav", 1, true);
    EXPECT_EQ(contents(filled), (std::vector<double>{0.25, -1.0, 0.0, 0.0, 0.0}));

    // With a peak of 0 there is no factor to scale by; a division would turn the zeros into NaN,
    // and the exact comparison would fail.
    EXPECT_EQ(contents(*brellin::loadAllChannels(folder / "silence.wav", true)), std::vector<double>(6, 0.0));
    BrellinBuffer quiet(3, 1);
    brellin::fill(quiet, folder / "silence.wav", 0, true);
    EXPECT_EQ(contents(quiet), std::vector<double>(3, 0.0));
}

TEST(BufferFileLoadTest, NormalisingCountsOnlyFiniteSamplesAndSilencesTheRest) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // The samples are given as written, as loaded and as normalised, because the float reader may
    // already change a value before any scaling happens.
    struct Case {
        const char* name;
        int format;  // a libsndfile WAV format; the samples are written at its precision
        std::vector<double> samples;  // two channels, interleaved
        std::vector<double> loaded;  // as an unnormalised load gives them
        std::vector<double> normalised;
    };
    // In the first case the finite peak is 0.5, so 0.375 becomes 0.75 while the infinities and the
    // NaN become 0. Had an infinity counted as the peak, the finite samples would all have been
    // scaled to 0. In the last case the finite peak is 0 and the whole result is silence.
    const Case cases[] = {
        {"float with infinities and NaN", SF_FORMAT_WAV | SF_FORMAT_FLOAT,
         {0.25, inf, -0.5, 0.125, nan, -inf, 0.0, 0.375},
         {0.25, inf, -0.5, 0.125, nan, -inf, 0.0, 0.375},
         {0.5, 0.0, -1.0, 0.25, 0.0, 0.0, 0.0, 0.75}},
        // Past the float range, so the float reader hands on infinities.
        {"double beyond float range", SF_FORMAT_WAV | SF_FORMAT_DOUBLE,
         {0.5, 1e39, -0.25, 0.125, -1e300, 0.0, 0.0625, -0.5},
         {0.5, inf, -0.25, 0.125, -inf, 0.0, 0.0625, -0.5},
         {1.0, 0.0, -0.5, 0.25, 0.0, 0.0, 0.125, -1.0}},
        {"zeros beside non-finite samples", SF_FORMAT_WAV | SF_FORMAT_FLOAT,
         {0.0, inf, nan, 0.0, 0.0, -inf},
         {0.0, inf, nan, 0.0, 0.0, -inf},
         std::vector<double>(6, 0.0)},
    };
    // The same sample, NaN matching NaN.
    const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / "file.wav";
        const std::int64_t frames = static_cast<std::int64_t>(c.samples.size()) / 2;
        SF_INFO info{};
        info.channels = 2;
        info.samplerate = 48000;
        info.format = c.format;
        // libsndfile is called directly because the fixture helper takes floats, which cannot hold
        // values such as 1e39. After a failed open there is no handle, so the error text is asked
        // for with a null one.
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        ASSERT_EQ(sf_writef_double(file, c.samples.data(), frames), frames);
        // The file must be closed before it is loaded, since buffered samples and header sizes may
        // reach the disk only then.
        ASSERT_EQ(sf_close(file), 0);

        // Compared sample by sample with the NaN-aware lambda, as == on the vectors would fail on
        // a matching NaN. The normalised result below holds no NaN and can use ==.
        const auto raw = contents(*brellin::loadAllChannels(path, false));
        ASSERT_EQ(raw.size(), c.loaded.size());
        for (std::size_t i = 0; i < raw.size(); ++i) EXPECT_TRUE(same(raw[i], c.loaded[i])) << i << ": " << raw[i];
        EXPECT_EQ(contents(*brellin::loadAllChannels(path, true)), c.normalised);

        // One channel is scaled by its own finite peak, by load and by fill alike.
        for (int channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(channel);
            // Gathers one channel as an unnormalised load should give it, to tell which samples
            // must be silenced and whether any finite sound remains.
            std::vector<double> source;
            for (std::int64_t f = 0; f < frames; ++f)
                source.push_back(c.loaded[static_cast<std::size_t>(f * 2 + channel)]);
            // True if the channel has a finite sample other than zero. In the first case channel 1
            // holds inf, 0.125, -inf and 0.375, so it counts as sounding and is scaled by 0.375.
            const bool sounds = std::any_of(source.begin(), source.end(),
                                            [](double x) { return std::isfinite(x) && x != 0; });

            const auto unscaled = contents(*brellin::load(path, channel, false));
            ASSERT_EQ(unscaled.size(), source.size());
            for (std::size_t i = 0; i < source.size(); ++i) EXPECT_TRUE(same(unscaled[i], source[i])) << i;

            // Made as long as the file, so fill and load must give the same number of samples and
            // can share the checks below.
            BrellinBuffer filled(frames, 1);
            brellin::fill(filled, path, channel, true);
            for (const auto& got : {contents(*brellin::load(path, channel, true)), contents(filled)}) {
                ASSERT_EQ(got.size(), source.size());
                double peak = 0;
                for (std::size_t i = 0; i < got.size(); ++i) {
                    EXPECT_TRUE(std::isfinite(got[i])) << i;
                    if (!std::isfinite(source[i])) {
                        EXPECT_EQ(got[i], 0.0) << i;
                    }
                    peak = std::max(peak, std::fabs(got[i]));
                }
                // The loudest finite sample divided by itself is exactly 1, so no tolerance is
                // needed. A channel without finite sound must stay at 0.
                EXPECT_EQ(peak, sounds ? 1.0 : 0.0);
            }
        }
    }
}

TEST(BufferFileFillTest, ReadsTheOverlapAndZeroesPastTheFilesEnd) {
    TempFolder folder;
    const auto shortFile = distinctSamples(1000, 1);
    const auto longFile = distinctSamples(3000, 2);
    writeSoundFile(folder / "short.wav", shortFile, 1, 32000);
    writeSoundFile(folder / "long.wav", longFile, 2, 88200);

    BrellinBuffer buffer(2000, 1);
    // 7.0 is far outside the fixture's range, so a frame the fill failed to overwrite shows up in
    // the comparison.
    buffer.fill(7.0);
    brellin::fill(buffer, folder / "short.wav", 0, false);
    EXPECT_EQ(buffer.sampleRate(), 32000.0);
    for (std::int64_t f = 0; f < 1000; ++f) ASSERT_EQ(buffer[f], static_cast<double>(shortFile[f])) << f;
    for (std::int64_t f = 1000; f < 2000; ++f) ASSERT_EQ(buffer[f], 0.0) << f;

    // The same buffer is used again to show that a second fill replaces both the samples and the
    // rate of the first. This file has 3000 frames, of which only the first 2000 fit.
    buffer.fill(7.0);
    brellin::fill(buffer, folder / "long.wav", 1, false);
    EXPECT_EQ(buffer.sampleRate(), 88200.0);
    for (std::int64_t f = 0; f < 2000; ++f)
        ASSERT_EQ(buffer[f], static_cast<double>(longFile[static_cast<std::size_t>(f * 2 + 1)])) << f;
}

TEST(BufferFileFillDeathTest, NeedsAMonoBuffer) {
    TempFolder folder;
    writeSoundFile(folder / "mono.wav", distinctSamples(4, 1), 1, 48000);
    BrellinBuffer stereo(4, 2);
    // A buffer with more than one channel is a caller's error and ends the process instead of
    // throwing. The call runs in a child process, whose error output must contain the word mono.
    EXPECT_DEATH(brellin::fill(stereo, folder / "mono.wav", 0, false), "mono");
}

TEST(BufferFileLoadTest, FilesThatCannotBeOpenedCarryTheServicesStatus) {
    TempFolder folder;
    {
        // The start of an MPEG-4 audio file, which the service cannot decode.
        std::ofstream m4a(folder / "song.m4a", std::ios::binary);
        // The array is 32 bytes long, matching the big-endian size 0x20 in its first four bytes.
        // It has no terminating zero, so sizeof gives just the bytes to write.
        const char header[] = {0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'M', '4', 'A', ' ', 0, 0, 0, 0,
                               'M', '4', 'A', ' ', 'm', 'p', '4', '2', 'i', 's', 'o', 'm', 0, 0, 0, 0};
        m4a.write(header, sizeof header);
        std::ofstream(folder / "words.wav") << "not a sound file";
    }
    // Three different causes: a format that cannot be decoded, a file that is not audio, and no
    // file at all.
    for (const char* name : {"song.m4a", "words.wav", "absent.wav"}) {
        SCOPED_TRACE(name);
        // What libsndfile itself says about the file.
        SF_INFO info{};
        SNDFILE* direct = sf_open((folder / name).c_str(), SFM_READ, &info);
        ASSERT_EQ(direct, nullptr);
        // With a null handle libsndfile reports the error of the latest failed open, so this must
        // be read before the next call into the library.
        const int status = sf_error(nullptr);
        ASSERT_NE(status, 0);

        EXPECT_EQ(ioErrorOf([&] { brellin::loadAllChannels(folder / name, false); }),
                  BrellinBufferIOError::cannotOpenFile(status));
        BrellinBuffer buffer(4, 1);
        EXPECT_EQ(ioErrorOf([&] { brellin::fill(buffer, folder / name, 0, false); }),
                  BrellinBufferIOError::cannotOpenFile(status));
    }
}

TEST(BufferFileLoadTest, AHeaderClaimingMoreThanTheFileHoldsLoadsOnlyWhatIsThere) {
    TempFolder folder;
    writeSoundFile(folder / "cut.wav", distinctSamples(10, 1), 1, 48000, SoundFileEncoding::int16);
    // Claim 4 GiB of data in a 64-byte file.
    auto bytes = readFileBytes(folder / "cut.wav");
    // The chunk's size field follows directly after its four-letter name, hence the offset of 4
    // below.
    const auto data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    // The bytes are little-endian 0xFFFFFFF0, that is 4294967280. The explicit length of 4
    // replaces the field without shifting the samples behind it.
    bytes.replace(data + 4, 4, std::string("\xf0\xff\xff\xff", 4));
    std::ofstream(folder / "cut.wav", std::ios::binary | std::ios::trunc) << bytes;

    const auto buffer = brellin::loadAllChannels(folder / "cut.wav", false);
    // Only 20 of the 64 bytes are samples, which is 10 frames of 16-bit mono, whatever the header
    // claims.
    EXPECT_EQ(buffer->count(), 10);
}

TEST(BufferFileLoadTest, CompressedFilesSmallerThanTheirSamplesLoad) {
    TempFolder folder;
    const auto path = folder / "quiet.flac";
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 48000;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* flac = sf_open(path.c_str(), SFM_WRITE, &info);
    if (flac == nullptr) GTEST_SKIP() << "libsndfile was built without FLAC";
    // Nearly all zeros, so the file packs very small. Index 1 is the first frame of the second
    // channel, the one loaded below, where normalising lifts 0.5 to 1.
    std::vector<float> samples(20000 * 2, 0.0f);
    samples[1] = 0.5f;
    ASSERT_EQ(sf_writef_float(flac, samples.data(), 20000), 20000);
    sf_close(flac);
    // Far smaller than its 16-bit samples would be stored plainly.
    ASSERT_LT(fs::file_size(path), 20000u * 2 * 2);

    // Guards against holding a compressed file to its size on disk: 20000 stereo frames of 16 bits
    // would be 80000 bytes, more than this file has.
    const auto buffer = brellin::load(path, 1, true);
    EXPECT_EQ(buffer->count(), 20000);
    EXPECT_EQ((*buffer)[0], 1.0);
    EXPECT_EQ((*buffer)[19999], 0.0);
}

// The check multiplies numbers taken from a header, so it must notice overflow itself and refuse
// negative or zero fields before memory is reserved.
TEST(BufferFileLoadTest, FrameCountsAreCheckedBeforeTheySizeABuffer) {
    constexpr auto maxCount = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t frames;
        int channels;
        int bytesPerSample;
        std::int64_t fileBytes;
        bool plausible;
    };
    // A sample width of 0 marks data whose size cannot be checked against the file. Then only the
    // memory counts: maxCount / 8 mono frames need 8 bytes each and just fit 64 bits, while
    // maxCount / 2 stereo frames do not. With a known width, 100 frames x 2 channels x 2 bytes
    // need 400 bytes, and a larger file is accepted because it also holds a header.
    const Case cases[] = {
        {0, 1, 2, 0, true},
        {100, 2, 2, 400, true},          // exactly the file's size
        {100, 2, 2, 399, false},         // one byte short
        {100, 2, 3, 44 + 600, true},
        {maxCount / 2, 2, 0, 10, false},      // the samples fit 64 bits, their doubles do not
        {maxCount / 8, 1, 0, 10, true},       // compressed: no size to hold it against
        {maxCount, 3, 0, maxCount, false},    // frames x channels overflows
        {100, 1, 8, 799, false},         // 64-bit float data
        {-1, 1, 2, 100, false},
        {10, 0, 2, 100, false},
        {10, 1, 2, -1, false},           // the file's size is unknown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        EXPECT_EQ(brellin::isPlausibleFrameCount(c.frames, c.channels, c.bytesPerSample, c.fileBytes), c.plausible);
    }
}

TEST(BufferFileWriteTest, TheContainerCapHoldsOnTheProjectedBytes) {
    using brellin::containerByteCap;
    using brellin::projectedSampleBytes;
    using brellin::requireFitsContainer;
    // This is 1024 bytes below 4294967295, the largest value a 32-bit size field can hold.
    EXPECT_EQ(containerByteCap, 4294966271);
    // The cap itself is still allowed; the first refused size is one byte more.
    EXPECT_NO_THROW(requireFitsContainer(AudioFileFormat::wavInt24, containerByteCap));
    EXPECT_EQ(ioErrorOf([] { requireFitsContainer(AudioFileFormat::wavInt24, containerByteCap + 1); }),
              BrellinBufferIOError::fileTooLargeForContainer(containerByteCap + 1, containerByteCap));

    // The last mono 24-bit frame that fits, and one more.
    const std::int64_t lastFitting = containerByteCap / 3;
    EXPECT_EQ(projectedSampleBytes(AudioFileFormat::wavInt24, lastFitting, 1), 4294966269);
    EXPECT_NO_THROW(requireFitsContainer(AudioFileFormat::wavInt24,
                                         projectedSampleBytes(AudioFileFormat::wavInt24, lastFitting, 1)));
    const auto over = projectedSampleBytes(AudioFileFormat::wavInt24, lastFitting + 1, 1);
    EXPECT_EQ(over, 4294966272);
    EXPECT_EQ(ioErrorOf([&] { requireFitsContainer(AudioFileFormat::wavInt24, over); }).projectedBytes(), over);

    for (const auto format : brellin::allAudioFileFormats) {
        SCOPED_TRACE(std::string(brellin::audioFileFormatName(format)));
        // Only the WAV and AIFF formats are capped. The others must pass here, even those that
        // write refuses for another reason, because this check looks at size alone.
        const bool capped = format == AudioFileFormat::wavFloat32 || format == AudioFileFormat::wavInt16 ||
                            format == AudioFileFormat::wavInt24 || format == AudioFileFormat::aiffFloat32;
        bool refused = false;
        try {
            requireFitsContainer(format, containerByteCap + 1);
        } catch (const BrellinBufferIOError&) {
            refused = true;
        }
        EXPECT_EQ(refused, capped);
    }
    EXPECT_EQ(projectedSampleBytes(AudioFileFormat::wavInt16, 1000, 8), 16000);
    EXPECT_EQ(projectedSampleBytes(AudioFileFormat::aiffFloat32, 1000, 3), 12000);
    // The true product overflows 64 bits and is held at the largest value instead. A wrapped
    // result could come out small or negative and slip under the cap.
    EXPECT_EQ(projectedSampleBytes(AudioFileFormat::wavFloat32, std::numeric_limits<std::int64_t>::max() / 2, 8),
              std::numeric_limits<std::int64_t>::max());
}

TEST(BufferFileWriteTest, RoundTripsEveryWritableFormat) {
    struct Case {
        AudioFileFormat format;
        // The largest error allowed, which for the integer formats is one step of the stored
        // sample.
        double step;  // 0: exact
    };
    const Case cases[] = {
        {AudioFileFormat::wavFloat32, 0},      {AudioFileFormat::wavInt16, 1.0 / 32768},
        {AudioFileFormat::wavInt24, 1.0 / 8388608}, {AudioFileFormat::aiffFloat32, 0},
        {AudioFileFormat::cafFloat32, 0},      {AudioFileFormat::rf64Float32, 0},
        {AudioFileFormat::rf64Int24, 1.0 / 8388608},
    };
    TempFolder folder;
    BrellinBuffer buffer(5000, 2);
    // Within half scale, where writing by 2^n - 1 and reading by 2^n stay
    // within one step of each other; float-exact values.
    std::vector<double> values(10000);
    // The odd samples, which form the second channel, are shifted in phase, so swapped channels
    // would not pass. For the integer formats, scaling by 2^n - 1 instead of 2^n moves a value of
    // at most 0.5 by half a step and rounding adds up to another half, which gives the bound of
    // one step.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i) + (i % 2 ? 1.0 : 0.0)));
    buffer.setRangeValues(values, 0);

    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(brellin::audioFileFormatName(c.format)));
        const auto path = folder / ("out." + std::string(brellin::fileExtension(c.format)));
        brellin::write(buffer, path, c.format, 44100);
        const auto back = brellin::loadAllChannels(path, false);
        EXPECT_EQ(back->count(), 5000);
        EXPECT_EQ(back->channelCount(), 2);
        EXPECT_EQ(back->sampleRate(), 44100.0);
        double worst = 0;
        for (std::size_t i = 0; i < values.size(); ++i) worst = std::max(worst, std::fabs((*back)[i] - values[i]));
        EXPECT_LE(worst, c.step);
        if (c.step > 0) {
            EXPECT_GT(worst, 0.0);  // it really went through integers
        }
        // The written file must be the only entry, so a temporary file left behind fails here.
        // That is also why each round removes its own output.
        EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{path.filename().string()});
        fs::remove(path);
    }
}

TEST(BufferFileWriteTest, IntegerFilesWriteNaNAsSilenceAndClipLoudSamples) {
    TempFolder folder;
    BrellinBuffer buffer(4, 1);
    buffer.setRangeValues(std::vector<double>{std::nan(""), 1.5, -1.5, 0.25}, 0);
    // Each round writes to the same name, so a later format also has to replace the file before
    // it.
    for (const auto format : {AudioFileFormat::wavInt16, AudioFileFormat::wavInt24, AudioFileFormat::rf64Int24}) {
        SCOPED_TRACE(std::string(brellin::audioFileFormatName(format)));
        brellin::write(buffer, folder / "n.wav", format, 48000);
        const auto back = brellin::loadAllChannels(folder / "n.wav", false);
        EXPECT_EQ((*back)[0], 0.0);
        // The highest 16-bit sample reads back as 32767 / 32768, about 0.99997, so full scale is
        // tested with a limit just below 1. A sample that wrapped instead of clipping would come
        // back far away or with the wrong sign.
        EXPECT_GT((*back)[1], 0.9999);
        EXPECT_LE((*back)[2], -0.9999);
        EXPECT_NEAR((*back)[3], 0.25, 1.0 / 32768);
    }
}

TEST(BufferFileWriteTest, RefusalsAndFailuresKeepWhatWasAtTheTarget) {
    TempFolder folder;
    BrellinBuffer buffer(16, 1);
    buffer.fill(0.5);
    const auto target = folder / "keep.wav";
    // The unnamed stream is destroyed at the end of this statement, so the text is on disk before
    // the first write is tried.
    std::ofstream(target) << "old contents";

    for (const auto format : {AudioFileFormat::aacHigh, AudioFileFormat::aacMedium, AudioFileFormat::alac}) {
        SCOPED_TRACE(std::string(brellin::audioFileFormatName(format)));
        // Tried on a new name and on the existing file: the first must create nothing, the second
        // must leave the old text alone. Both are confirmed further down, after all the refusals.
        EXPECT_EQ(ioErrorOf([&] { brellin::write(buffer, folder / "new.m4a", format, 48000); }),
                  BrellinBufferIOError::unsupportedFormatOnPlatform(format));
        EXPECT_EQ(ioErrorOf([&] { brellin::write(buffer, target, format, 48000); }).kind(),
                  BrellinBufferIOError::Kind::unsupportedFormatOnPlatform);
    }
    // A rate no file can declare.
    const auto serviceError = ioErrorOf([&] { brellin::write(buffer, target, AudioFileFormat::wavInt16, 0); });
    EXPECT_EQ(serviceError.kind(), BrellinBufferIOError::Kind::cannotCreateOutputFile);
    EXPECT_NE(serviceError.status(), 0);
    // Nor can any writer, our RF64 one included: refused alike, nothing made.
    for (const double rate : {std::nan(""), -48000.0, 0.2, 5e9, std::numeric_limits<double>::infinity()})
        for (const auto format : {AudioFileFormat::wavFloat32, AudioFileFormat::rf64Int24, AudioFileFormat::rf64Float32})
            EXPECT_EQ(ioErrorOf([&] { brellin::write(buffer, target, format, rate); }).kind(),
                      BrellinBufferIOError::Kind::cannotCreateOutputFile)
                << rate;
    EXPECT_EQ(readFileBytes(target), "old contents");
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"keep.wav"});

    // A folder in the way: the file is written whole, then cannot replace it.
    fs::create_directories(folder / "taken.wav" / "inside");
    const auto placeError =
        ioErrorOf([&] { brellin::write(buffer, folder / "taken.wav", AudioFileFormat::wavFloat32, 48000); });
    // The kind tells the stages apart: the output could be created, so this is a failed write and
    // not a failed creation.
    EXPECT_EQ(placeError.kind(), BrellinBufferIOError::Kind::writeFailed);
    EXPECT_NE(placeError.status(), 0);
    EXPECT_THROW(brellin::write(buffer, folder / "taken.wav", AudioFileFormat::rf64Float32, 48000),
                 BrellinBufferIOError);
    EXPECT_TRUE(fs::is_directory(folder / "taken.wav" / "inside"));
    // The failed replacement must also have removed the finished temporary file.
    EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"keep.wav", "taken.wav"}));

    // A missing folder: nothing can be created, and the RF64 writer names the
    // target rather than its temporary file.
    EXPECT_EQ(ioErrorOf([&] { brellin::write(buffer, folder / "no" / "x.wav", AudioFileFormat::wavInt24, 48000); })
                  .kind(),
              BrellinBufferIOError::Kind::cannotCreateOutputFile);
    // The error expected here is an RF64WriterError, while ioErrorOf catches BrellinBufferIOError,
    // so it is caught by hand.
    try {
        brellin::write(buffer, folder / "no" / "x.wav", AudioFileFormat::rf64Float32, 48000);
        ADD_FAILURE() << "no error";
    } catch (const brellin::RF64WriterError& error) {
        EXPECT_EQ(error, brellin::RF64WriterError::cannotCreateFile(folder / "no" / "x.wav"));
    }

    // A successful write replaces the file and keeps its permission bits.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The target still holds plain text, which shows that the old contents need not be audio to be
    // replaced.
    brellin::write(buffer, target, AudioFileFormat::wavFloat32, 48000);
    // A newly made file would get default permissions, so the old bits have to be carried over to
    // the replacement.
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(contents(*brellin::loadAllChannels(target, false)), std::vector<double>(16, 0.5));
    EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"keep.wav", "taken.wav"}));
}

TEST(BufferFileErrorTest, EqualOnlyForTheSameCaseAndPayload) {
    using E = BrellinBufferIOError;
    // The pairs differ in one respect at a time: the kind with the same number, or one of the
    // payload values. An equality that skipped a field would call at least one pair equal.
    const std::pair<E, E> different[] = {
        {E::cannotOpenFile(1), E::cannotOpenFile(2)},
        {E::cannotOpenFile(1), E::readFailed(1)},
        {E::channelOutOfRange(2, 2), E::channelOutOfRange(3, 2)},
        {E::channelOutOfRange(2, 2), E::channelOutOfRange(2, 3)},
        {E::invalidChannelCount(9), E::invalidChannelCount(0)},
        {E::fileTooLargeForContainer(10, 5), E::fileTooLargeForContainer(11, 5)},
        {E::fileTooLargeForContainer(10, 5), E::fileTooLargeForContainer(10, 6)},
        {E::unsupportedFormatOnPlatform(AudioFileFormat::alac), E::unsupportedFormatOnPlatform(AudioFileFormat::aacHigh)},
    };
    for (const auto& [a, b] : different) {
        SCOPED_TRACE(a.what());
        EXPECT_FALSE(a == b);
        EXPECT_TRUE(a == a);
    }
    // The two numbers differ so that swapped accessors, or swapped numbers in the message, would
    // be noticed.
    const auto error = E::channelOutOfRange(4, 2);
    EXPECT_EQ(error.requestedChannel(), 4);
    EXPECT_EQ(error.availableChannels(), 2);
    // The exact wording is fixed here, so changing a message means changing this test with it.
    EXPECT_EQ(std::string(error.what()), "Channel 4 is not in the file, which has 2 channels");
    EXPECT_EQ(E::unsupportedFormatOnPlatform(AudioFileFormat::aacMedium).format(), AudioFileFormat::aacMedium);
    EXPECT_EQ(std::string(E::unsupportedFormatOnPlatform(AudioFileFormat::aacMedium).what()),
              "The format aacMedium cannot be written here");
}

}  // namespace fuzzmoor::test
