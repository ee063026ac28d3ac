// A chord recorded frame by frame, saved, loaded and played back, scrubbed
// and resynthesised additively, rendered offline into WAV files and measured
// there; and every spectral recording component at once on the render thread
// under the allocation guard, pulled in varied segments against whole blocks.
#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Buffers/SpectralFrameBuffer.h"
#include "BrellinSynth/Buffers/SpectralFrameFile.h"
#include "BrellinSynth/Drivers/NRTDriver.h"
#include "BrellinSynth/Engine/Nodes/ClosureSynthesizer.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinSynth/Generators/Spectral/AdditiveSynthesizer.h"
#include "BrellinSynth/Generators/Spectral/SpectralBufferRead.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "BrellinSynth/Generators/Spectral/SpectralPlayBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralRecordBuffer.h"
#include "tests/BrellinSynth/Drivers/NRTTestSupport.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/GeneratorWriter.h"
#include "tests/support/GuardedRender.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

using namespace brellin;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

// Builds one reference recording of a three-tone chord and tests what comes back out of it. A test
// source feeds an analysis chain whose recorder fills a frame buffer; the buffer goes to disk and
// back, and players, readers or an additive bank turn its frames into sound. Most tests render
// that sound offline and compare its spectrum or envelope with the chord, while the last compares
// two rigs sample by sample. The loaded recording is made once and shared between tests, so they
// may read its frames but must not write them.
constexpr double rate = 48000.0;
constexpr int fftSize = 2048;
// A quarter of the FFT size, so a sample falls into four successive analysis windows. One hop at
// 48 kHz is about 10.7 ms, and 100 recorded frames advance 51200 samples, about 1.07 s.
constexpr int hop = 512;
constexpr int recordedFrames = 100;
// FFT bins are 48000 / 2048 = 23.4375 Hz apart, so these tones fall between bins, at about 9.39,
// 11.83 and 14.06. Playback must therefore restore pitch from magnitudes and phases together,
// while a bank that sounds bin centres lands slightly off.
const std::vector<double> chordHz = {220.0, 277.18, 329.63};

/// The chord: each partial at -18 dBFS, from sample 0 on, plus `extra` tones.
std::shared_ptr<TestSource> chord(double sampleRate, std::vector<double> extra = {}) {
    std::vector<double> tones = chordHz;
    tones.insert(tones.end(), extra.begin(), extra.end());
    // The tones are captured by value because the source outlives this function. The value depends
    // only on the sample index, so two sources with equal arguments give the same signal;
    // `chordSamples` relies on that for its reference.
    auto source = std::make_shared<TestSource>(1, [tones, sampleRate](int, std::int64_t i) {
        const double amplitude = std::pow(10.0, -18.0 / 20.0);
        double sum = 0.0;
        for (const double hz : tones) sum += amplitude * std::sin(2.0 * std::numbers::pi * hz * double(i) / sampleRate);
        return sum;
    });
    source->running = true;
    return source;
}

/// `frames` frames of the chord (and `extra` tones) through an analysis-only
/// chain at 2048/512 whose one stage records them.
std::shared_ptr<SpectralFrameBuffer> recordChord(double sampleRate = rate, int frames = recordedFrames,
                                                 std::vector<double> extra = {}) {
    GeneratorHarness h({.sampleRate = sampleRate});
    // The buffer takes the same rate as the harness, so a 96 kHz recording carries its own rate to
    // whatever plays it later.
    auto buffer = std::make_shared<SpectralFrameBuffer>(fftSize, hop, frames, sampleRate);
    auto recorder = std::make_shared<SpectralRecordBuffer>(buffer, false);
    auto chain = std::make_shared<SpectralChain::Audio>(
        SpectralChain::Parameters{.input = chord(sampleRate, std::move(extra)), .fftSize = fftSize, .hopSize = hop,
                                  .stages = {SpectralStage::mono(recorder)}, .analyzeOnly = true});
    recorder->setRun(true);
    int blocks = 0;
    // Each pull is one hop long and yields one frame. The ten spare blocks only bound the loop: a
    // recorder that failed to stop would end at `frames + 10` and fail the count below instead of
    // hanging.
    for (; blocks < frames + 10 && recorder->run(); ++blocks) (void)h.pull(chain, GeneratorHarness::Segment{.length = hop});
    EXPECT_EQ(blocks, frames) << "the recorder stops by itself once the buffer is full";
    EXPECT_EQ(recorder->framesRecorded(), frames);
    EXPECT_EQ(buffer->framesWritten(), frames);
    return buffer;
}

// The engine rate is fixed at 48 kHz whatever rate the played frames were recorded at, which the
// 96 kHz test depends on.
std::vector<float> renderOffline(const std::shared_ptr<Generator>& g, double seconds) {
    return renderGeneratorOffline(g, seconds, rate);
}

// A chain fed by a source of frames instead of an audio input. It uses the FFT and hop sizes of
// the recordings, so at a rate of 1 one recorded frame is used per hop.
std::shared_ptr<SpectralChain::Audio> resynthesis(const std::shared_ptr<SpectralBufferGenerator>& source) {
    return std::make_shared<SpectralChain::Audio>(
        SpectralChain::SourceParameters{.source = source, .fftSize = fftSize, .hopSize = hop});
}

/// First and last sample whose energy over the 512 samples around it lies
/// within 40 dB of the largest such energy.
std::pair<std::size_t, std::size_t> envelopeSpan(std::span<const float> x) {
    std::vector<double> energy(x.size(), 0.0);
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // A running sum: the newest square enters and the one 512 samples back leaves, so
        // `energy[i]` covers x[i - 511] to x[i]. The window trails its index, which puts the end
        // of a sound up to 511 samples late; comparing two spans cancels that shift.
        sum += double(x[i]) * x[i];
        if (i >= 512) sum -= double(x[i - 512]) * x[i - 512];
        // Adding and subtracting squares leaves rounding residue, which can dip just below zero in
        // silence; the clamp keeps energies non-negative.
        energy[i] = std::max(sum, 0.0);
    }
    // Energy is a power, so -40 dB is a factor of 10^(-40/10) = 1e-4.
    const double threshold = *std::max_element(energy.begin(), energy.end()) * 1e-4;
    std::size_t first = 0, last = 0;
    for (std::size_t i = 0; i < energy.size(); ++i)
        if (energy[i] >= threshold) {
            if (first == 0) first = i;
            last = i;
        }
    return {first, last};
}

/// Hann power spectrum of 2^15 samples of `x` from `start`, and its bin width.
std::vector<double> spectrum(std::span<const float> x, std::size_t start) { return hannPowerSpectrum(x, start, 1 << 15); }
// 48000 / 32768, about 1.46 Hz. It is valid only for spectra of 2^15 points at 48 kHz; the tests
// that use other sizes compute their own width.
constexpr double spectrumBinHz = rate / (1 << 15);

/// The chord recorded, saved and loaded again: what the playback tests play.
std::shared_ptr<SpectralFrameBuffer> loadedChord() {
    // Initialised on the first call, so the checks inside `recordChord` report under whichever
    // test gets here first. The buffer is read fully into memory before the temporary folder
    // object goes out of scope.
    static const std::shared_ptr<SpectralFrameBuffer> loaded = [] {
        TempFolder folder;
        writeSpectralFrameFile(*recordChord(), folder / "chord.brsf");
        return readSpectralFrameFile(folder / "chord.brsf");
    }();
    return loaded;
}

/// The level of each chord partial in `x` from `start`, in dB of the spectrum's power.
std::vector<double> chordLevels(std::span<const float> x, std::size_t start) {
    // `x` must hold at least `start` + 32768 samples.
    const auto power = spectrum(x, start);
    std::vector<double> levels;
    for (const double hz : chordHz) levels.push_back(lineLevelDb(power, spectrumBinHz, hz));
    return levels;
}

// The chord straight from its source, with no analysis or resynthesis, as the reference for
// playback levels.
std::vector<float> chordSamples(std::size_t count) {
    auto source = chord(rate);
    std::vector<float> x(count);
    for (std::size_t i = 0; i < count; ++i) x[i] = float(source->at(0, std::int64_t(i)));
    return x;
}

TEST(SpectralRecordingRenderTest, ARecordedChordSavedAndLoadedIsTheSameBitForBit) {
    const auto frames = recordChord();
    TempFolder folder;
    const auto path = folder / "chord.brsf";
    writeSpectralFrameFile(*frames, path);
    // A frame holds DC, Nyquist and 1023 magnitudes and phases each: 2 + 2 * 1023 = 2048 floats of
    // 4 bytes. With 100 frames and 40 further bytes the file is 819240 bytes long.
    EXPECT_EQ(std::filesystem::file_size(path), 40u + 100u * 4u * 2048u);
    const auto back = readSpectralFrameFile(path);
    EXPECT_EQ(back->fftSize(), fftSize);
    EXPECT_EQ(back->hopSize(), hop);
    EXPECT_EQ(back->frameCount(), recordedFrames);
    EXPECT_EQ(back->framesWritten(), recordedFrames);
    EXPECT_EQ(back->sampleRate(), rate);
    for (int i = 0; i < recordedFrames; ++i) {
        // Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 would count as
        // different, and a NaN would match itself.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back->dc(i)), std::bit_cast<std::uint32_t>(frames->dc(i))) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back->nyquist(i)), std::bit_cast<std::uint32_t>(frames->nyquist(i))) << i;
        // Bins 1 to 1023 only; DC and Nyquist are stored apart and checked above.
        for (int k = 1; k < fftSize / 2; ++k) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(back->magnitudes(i)[k]),
                      std::bit_cast<std::uint32_t>(frames->magnitudes(i)[k])) << i << ", bin " << k;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(back->phases(i)[k]), std::bit_cast<std::uint32_t>(frames->phases(i)[k]))
                << i << ", bin " << k;
        }
    }
}

TEST(SpectralRecordingRenderTest, PlaybackStretchesTimeButNotPitchAndEndsInExactZeros) {
    const auto frames = loadedChord();
    const auto play = [&](double playRate) {
        // Each call makes a new player, so both renders start at the first frame. At half speed
        // the recording lasts 102400 samples, about 2.13 s, which fits in the 3 s render with
        // silence left after it.
        auto player = SpectralPlayBuffer::make({.frames = frames, .fftSize = fftSize, .hopSize = hop, .rate = playRate});
        return renderOffline(resynthesis(player), 3.0);
    };
    const std::vector<float> normal = play(1.0);
    const std::vector<float> half = play(0.5);

    // Partials where they were and as loud as they were, over the steady part.
    const std::size_t steady = 8192;
    const auto recordedLevels = chordLevels(chordSamples(steady + (1 << 15)), steady);
    const auto playedLevels = chordLevels(normal, steady);
    for (std::size_t p = 0; p < chordHz.size(); ++p) {
        SCOPED_TRACE(chordHz[p]);
        // The search stays within 20 Hz of the partial; the closest neighbours are 52.45 Hz apart,
        // so another partial can't be picked by mistake.
        const SpectrumWindow around{.start = steady, .points = 1 << 15, .lowest = chordHz[p] - 20, .highest = chordHz[p] + 20};
        EXPECT_NEAR(dominantFrequency(std::span<const float>(normal), around), chordHz[p], 1.0);
        EXPECT_NEAR(dominantFrequency(std::span<const float>(half), around), chordHz[p], 1.0);
        EXPECT_NEAR(playedLevels[p], recordedLevels[p], 0.5);
    }

    // Half speed plays every frame for two hops: the span between the
    // crossings of -40 dB grows by the recording's length.
    const auto [normalFirst, normalLast] = envelopeSpan(normal);
    const auto [halfFirst, halfLast] = envelopeSpan(half);
    const double normalSpan = double(normalLast - normalFirst), halfSpan = double(halfLast - halfFirst);
    EXPECT_NEAR(halfSpan - normalSpan, double(recordedFrames * hop), double(hop));
    // The overlap tail isn't stretched, so the ratio falls a little short of 2: for a tail of t
    // samples it is 2 - t / (51200 + t). The tolerance leaves room for a tail of about 2690
    // samples.
    EXPECT_NEAR(halfSpan / normalSpan, 2.0, 0.05);

    // Frame 99 plays at the 100th hop; from N + H samples after it, exact zeros.
    const std::size_t lastHop = std::size_t(recordedFrames) * hop;
    // Walks back from the end to one past the last non-zero sample. The comparison is exact, so
    // even a tiny residue after the tail would move this point and fail the bound: 51200 + 2048 +
    // 512 = 53760.
    std::size_t zerosFrom = normal.size();
    while (zerosFrom > 0 && normal[zerosFrom - 1] == 0.0f) --zerosFrom;
    EXPECT_LE(zerosFrom, lastHop + fftSize + hop);
    EXPECT_GT(zerosFrom, lastHop);
}

TEST(SpectralRecordingRenderTest, AFinishedPlayerWithFreeNodeLeavesTheTree) {
    const auto frames = loadedChord();
    EngineRig rig;
    rig.engine->start();
    std::shared_ptr<SpectralPlayBuffer> player;
    // The closure hands its player out through the captured variable, so the test can ask it
    // directly whether it has finished.
    auto synth = std::make_shared<ClosureSynthesizer>(ValidBus(0), [&] {
        player = SpectralPlayBuffer::make(
            {.frames = frames, .fftSize = fftSize, .hopSize = hop, .doneAction = DoneAction::freeNode, .rate = 4.0});
        return ValidGeneratorInput(resynthesis(player));
    });
    rig.engine->add(synth);
    // 100 frames at four a hop: 25 hops.
    guardedRender(*rig.driver, [&] { rig.driver->step(24); return 0; });
    // After 24 hops the player has used frames 0, 4, ... 92; frame 96 is still to come, so it
    // can't be done yet.
    EXPECT_FALSE(player->isDone());
    guardedRender(*rig.driver, [&] { rig.driver->step(2); return 0; });
    EXPECT_TRUE(player->isDone());
    // The tree mirror is read only after the clock has moved, the utility queue has been synced
    // and the main queue pumped; the removal reaches it outside the render steps, so an earlier
    // look could still find the synth.
    rig.main.clock().advance(10ms);
    rig.engine->utilityQueue().sync([] {});
    rig.main.pump();
    EXPECT_FALSE(rig.engine->nodeTreeMirror().contains(synth.get()));
    rig.drainFreesAndStop();
}

TEST(SpectralRecordingRenderTest, ScrubbingAtOnePositionHoldsASteadyChord) {
    const auto frames = loadedChord();
    auto reader = std::make_shared<SpectralBufferRead>(
        SpectralBufferRead::Parameters{.frames = frames, .fftSize = fftSize, .hopSize = hop, .position = 0.5});
    const std::vector<float> out = renderOffline(resynthesis(reader), 2.5);
    // The same frame every hop: each partial's band (within 40 Hz of it)
    // measured over windows covering 2 s.
    std::vector<std::vector<double>> levels;
    // Starts run from 4096 to 61440 in steps of 8192, since a start may not exceed 67328. That
    // makes exactly the eight windows asserted below, each sharing three quarters of its samples
    // with the next.
    for (std::size_t start = 4096; start + (1 << 15) <= 2 * std::size_t(rate) + 4096; start += 8192) {
        const auto power = spectrum(out, start);
        std::vector<double> l;
        // 27 bins of 1.46 Hz are about 39.6 Hz, wide enough to take in the modulation a repeated
        // frame causes around a partial, yet short of the nearest neighbour 52.45 Hz away.
        for (const double hz : chordHz) l.push_back(lineLevelDb(power, spectrumBinHz, hz, 27));
        levels.push_back(l);
    }
    ASSERT_GE(levels.size(), 8u);
    for (std::size_t p = 0; p < chordHz.size(); ++p) {
        SCOPED_TRACE(chordHz[p]);
        double low = 1e9, high = -1e9;
        for (const auto& l : levels) {
            low = std::min(low, l[p]);
            high = std::max(high, l[p]);
        }
        // The spread is taken per partial over time, so the partials may differ in level from each
        // other but none may pulse or drift by 1 dB.
        EXPECT_LT(high - low, 1.0);
    }
    double energy = 0.0;
    for (std::size_t i = 4096; i < out.size(); ++i) energy += double(out[i]) * out[i];
    // A steady silence would pass the spread check, so the level is tested too. For scale, three
    // sines of amplitude 0.126 have an RMS of about 0.154.
    EXPECT_GT(std::sqrt(energy / double(out.size() - 4096)), 0.05) << "the chord sounds";

    // The ends of the range read the first and the last frame exactly.
    for (const auto& [position, slot] : {std::pair{0.0, 0}, std::pair{1.0, recordedFrames - 1}}) {
        GeneratorHarness h;
        auto ends = std::make_shared<SpectralBufferRead>(
            SpectralBufferRead::Parameters{.frames = frames, .fftSize = fftSize, .hopSize = hop, .position = position});
        (void)h.pull(ends, GeneratorHarness::Segment{.length = hop});
        const SpectralBuffer& frame = *ends->spectralBuffer();
        EXPECT_EQ(frame.dcValue(), frames->dc(slot));
        EXPECT_EQ(frame.nyquistValue(), frames->nyquist(slot));
        for (int k = 1; k < fftSize / 2; ++k) {
            ASSERT_EQ(frame.interiorMagnitude(k), frames->magnitudes(slot)[k]) << k;
            ASSERT_EQ(frame.interiorPhase(k), frames->phases(slot)[k]) << k;
        }
    }
}

TEST(SpectralRecordingRenderTest, AdditiveResynthesisSoundsBinCentresAndNothingFolded) {
    auto bank = std::make_shared<AdditiveSynthesizer::Audio>(
        AdditiveSynthesizer::Parameters{.frames = loadedChord(), .position = 0.5});
    const std::vector<float> out = renderOffline(bank, 2.0);
    const std::size_t start = 8192;
    constexpr int points = 1 << 16;
    const auto power = blackmanHarrisPowerSpectrum(std::span<const float>(out), start, points);
    const double binHz = rate / points;
    const double top = *std::max_element(power.begin(), power.end());
    struct Peak {
        double hz, power;
    };
    std::vector<Peak> peaks;
    // Starts and stops two bins from the edges, so that the search range of two bins either side
    // stays inside the spectrum.
    for (std::size_t k = 2; k + 2 < power.size(); ++k) {
        // Keeps local maxima within 60 dB of the strongest. The side lobes of a Blackman-Harris
        // window lie lower than that, so they aren't mistaken for partials.
        if (power[k] < top * 1e-6 || power[k] < power[k - 1] || power[k] < power[k + 1]) continue;
        const SpectrumWindow around{.start = start, .points = points, .lowest = (double(k) - 2) * binHz,
                                    .highest = (double(k) + 2) * binHz};
        peaks.push_back({dominantFrequency(std::span<const float>(out), around), power[k]});
    }
    // Fatal on purpose: the loop at the end indexes the three strongest peaks.
    ASSERT_GE(peaks.size(), 3u);
    const double centre = rate / fftSize;
    // Every peak must sit on a multiple of 23.4375 Hz. The partial nearest 220 Hz, for example,
    // sounds at 9 * 23.4375 = 210.94 Hz, which also meets the looser check below of less than one
    // bin from a chord tone.
    for (const Peak& peak : peaks) EXPECT_NEAR(peak.hz, std::round(peak.hz / centre) * centre, 0.1) << peak.hz;
    std::sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.power > b.power; });
    for (int p = 0; p < 3; ++p) {
        const double nearest = *std::min_element(chordHz.begin(), chordHz.end(), [&](double a, double b) {
            return std::fabs(a - peaks[p].hz) < std::fabs(b - peaks[p].hz);
        });
        EXPECT_LT(std::fabs(peaks[p].hz - nearest), centre) << peaks[p].hz;
    }
}

TEST(SpectralRecordingRenderTest, ARecordingAt96kHzLosesWhatLiesAboveTheEnginesNyquistWithoutFolding) {
    // Tones at 30 and 40 kHz fold to 18 and 8 kHz if anything of them sounds.
    const auto frames = recordChord(96000.0, 12, {30000.0, 40000.0});
    auto bank = std::make_shared<AdditiveSynthesizer::Audio>(AdditiveSynthesizer::Parameters{.frames = frames, .position = 1.0});
    const std::vector<float> out = renderOffline(bank, 1.5);
    constexpr int points = 1 << 15;
    const auto power = blackmanHarrisPowerSpectrum(std::span<const float>(out), 8192, points);
    const double binHz = rate / points;
    const double peak = 10.0 * std::log10(*std::max_element(power.begin(), power.end()));
    // Bins of this recording are 46.875 Hz apart, so 40 kHz falls between bins 853 and 854, which
    // would fold to about 8015.6 and 7968.8 Hz. A band of 200 bins, some 293 Hz, catches such
    // neighbours as well as the exact fold.
    for (const double folded : {18000.0, 8000.0}) EXPECT_LT(lineLevelDb(power, binHz, folded, 200), peak - 80.0) << folded;
}

// ---- The render thread -----------------------------------------------------------------

/// A looping recorder on a chain of the chord, a reader and a player chain
/// over its frames, and a bank of 1023 partials over the chord.
struct RecordingRig {
    RecordingRig() {
        frames = std::make_shared<SpectralFrameBuffer>(fftSize, hop, 16, rate);
        // Looping, so the recorder keeps overwriting its 16 slots while the reader and the player
        // use them.
        recorder = std::make_shared<SpectralRecordBuffer>(frames, true);
        recorder->setRun(true);
        player = SpectralPlayBuffer::make({.frames = frames, .fftSize = fftSize, .hopSize = hop, .loop = true, .rate = 0.5});
        auto reader = std::make_shared<SpectralBufferRead>(
            SpectralBufferRead::Parameters{.frames = frames, .fftSize = fftSize, .hopSize = hop, .position = 0.5});
        // The order matters: roots are pulled in turn, so the recorder's chain comes before the
        // two that read its frames. The bank reads the shared loaded chord instead, and its 1023
        // partials cover every bin between DC and Nyquist.
        roots = {std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
                     .input = chord(rate), .fftSize = fftSize, .hopSize = hop,
                     .stages = {SpectralStage::mono(recorder)}, .analyzeOnly = true}),
                 resynthesis(reader), resynthesis(player),
                 std::make_shared<AdditiveSynthesizer::Audio>(
                     AdditiveSynthesizer::Parameters{.frames = loadedChord(), .position = 0.3, .partials = 1023})};
    }

    /// Pulls every root through `segments`, keeping what each played.
    void pull(GeneratorHarness& h, const std::vector<GeneratorHarness::Segment>& segments) {
        for (const auto& segment : segments) {
            // Begun once per segment, so all roots see the same graph and time.
            const SynthGraph& graph = h.beginSegment(segment);
            for (std::size_t r = 0; r < roots.size(); ++r) {
                const BlockResult result = roots[r]->calculatedSamples(graph, segment.length);
                played[r].insert(played[r].end(), result.channel(0), result.channel(0) + segment.length);
            }
        }
    }

    std::shared_ptr<SpectralFrameBuffer> frames;
    std::shared_ptr<SpectralRecordBuffer> recorder;
    std::shared_ptr<SpectralPlayBuffer> player;
    std::vector<std::shared_ptr<Generator>> roots;
    // One list per root; the size must follow the number of `roots`, as `pull` indexes both with
    // the same number.
    std::vector<std::vector<double>> played = std::vector<std::vector<double>>(4);
};

TEST(SpectralRecordingRenderTest, AThousandBlocksAllocateNothingAndAgreeWithWholeBlocks) {
    GeneratorHarness variedHarness, wholeHarness;
    // Built before any guard is active, since making the rigs, and the loaded chord on first use,
    // allocates.
    RecordingRig varied, whole;
    // The varied segments cover 1025 samples: two blocks and one sample.
    const auto segments = GeneratorHarness::variedSegments();
    // The same 1025 samples cut as 512, 512 and 1. The odd sample shifts the hop boundaries by one
    // each round, so over 500 rounds they fall at nearly every place within a block.
    const std::vector<GeneratorHarness::Segment> plain = {{0, 512}, {0, 512}, {0, 1}};
    constexpr int rounds = 500;
    for (RecordingRig* rig : {&varied, &whole})
        for (auto& p : rig->played) p.reserve(std::size_t(rounds) * 1025);
    for (int round = 0; round < rounds; ++round) {
        for (RecordingRig* rig : {&varied, &whole}) {
            // The control side between blocks: a swept rate, now and then a reset.
            rig->player->setRate(-1.0 + 0.01 * (round % 300));
            // Ten times in all, at rounds 49, 99 and so on to 499, to a position halfway between
            // two frames.
            if (round % 50 == 49) rig->player->reset(3.5);
        }
        {
            AllocationGuard guard;
            varied.pull(variedHarness, segments);
        }
        whole.pull(wholeHarness, plain);
    }
    // Exact equality of doubles: how a stretch of time is cut into segments must not change a
    // single sample.
    for (std::size_t r = 0; r < varied.played.size(); ++r) EXPECT_EQ(varied.played[r], whole.played[r]) << "root " << r;
    // More frames than the buffer has slots, which proves that the recorder wrapped round.
    EXPECT_GT(varied.recorder->framesRecorded(), 16);
    const auto loud = [](const std::vector<double>& x) {
        return std::any_of(x.begin(), x.end(), [](double v) { return std::fabs(v) > 1e-3; });
    };
    // Two silent rigs would agree as well, so the reader, the player and the bank must each be
    // heard. Root 0 is left out because its chain only analyses.
    EXPECT_TRUE(loud(varied.played[1]) && loud(varied.played[2]) && loud(varied.played[3]));
}

}  // namespace
}  // namespace fuzzmoor::test
