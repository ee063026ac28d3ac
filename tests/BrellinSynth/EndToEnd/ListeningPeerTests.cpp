// The onset detector and the beat tracker beside an outside analyser (the
// aubio command-line tools, Debian's aubio-tools) on the same WAV files. The
// outside tool is the peer: its misses, doubles and timing are reported, not
// failed; our own results are checked. Skipped, saying so, without the tools.
#include "BrellinSynth/AudioFiles/WavFileWriter.h"
#include "BrellinSynth/Generators/Analysis/BeatTrack.h"
#include "BrellinSynth/Generators/Spectral/OnsetDetector.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Looks the name up through the shell. `command -v` exits with 0 only when it finds the command,
// and both of its output streams are discarded so the test log stays readable.
bool hasTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

/// The tool's standard output, one number a line.
std::vector<double> runTool(const std::string& command) {
    // All output is read before `pclose`, which waits for the tool to end and gives its exit
    // status. A non-zero status fails the test, although the figures the tool prints are only
    // reported. If the pipe can't be opened the list is empty, which `timingOf` counts as every
    // click missed.
    std::string text;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return {};
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) text.append(buffer.data(), n);
    EXPECT_EQ(::pclose(pipe), 0) << command;
    std::istringstream lines(text);
    std::vector<double> values;
    // Parsing stops at the first token that is not a number, and whatever follows it is dropped.
    for (double v; lines >> v;) values.push_back(v);
    return values;
}

// Calls `sample` once per frame in rising order from 0 and holds the whole signal in memory. The
// file is finalized before returning, because the outside tool opens it straight afterwards.
void writeMonoWav(const std::filesystem::path& path, std::int64_t frames, const std::function<double(std::int64_t)>& sample) {
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (std::int64_t i = 0; i < frames; ++i) samples[std::size_t(i)] = static_cast<float>(sample(i));
    WavFileWriter writer(path, 1, 48000.0, WavEncoding::float32);
    writer.write(samples.data(), frames);
    writer.finalize();
}

/// Mean and largest |detection - click| in ms, over the clicks a list found
/// (the nearest detection to each), and how many clicks it missed or doubled.
struct Timing {
    double meanMs = 0.0;
    double largestMs = 0.0;
    int missed = 0;
    int doubled = 0;
};

// Works from the clicks, so a detection near no click shows up in none of the fields; callers must
// compare the list sizes to notice extras.
Timing timingOf(const std::vector<std::int64_t>& detections, const std::vector<std::int64_t>& clicks) {
    Timing t;
    int matched = 0;
    for (const std::int64_t click : clicks) {
        int near = 0;
        double best = 1e300;
        for (const std::int64_t d : detections) {
            const double error = std::fabs(double(d - click));
            // 3000 samples are 62.5 ms at 48 kHz. Clicks 12 000 apart have windows that don't
            // overlap, so one detection can't count for two clicks.
            if (error < 3000.0) {
                ++near;
                best = std::min(best, error);
            }
        }
        if (near == 0) {
            ++t.missed;
            continue;
        }
        if (near > 1) ++t.doubled;
        ++matched;
        t.meanMs += best / 48.0;
        t.largestMs = std::max(t.largestMs, best / 48.0);
    }
    // Until here `meanMs` holds a sum. With no match it stays 0, so a mean of 0 has to be read
    // together with `missed`.
    if (matched > 0) t.meanMs /= matched;
    return t;
}

TEST(ListeningPeerTest, OnsetsOfTheClickTrackBesideTheOutsideAnalyser) {
    if (!hasTool("aubioonset")) GTEST_SKIP() << "aubioonset is not installed (Debian aubio-tools; scripts/packages.txt lists it)";
    const std::int64_t spacing = 12'000;
    const std::int64_t frames = spacing * 42;
    // Single-sample clicks at 12 000, 24 000, ... 480 000. The first test keeps sample 0 silent,
    // and the last leaves half a second of silence after the final click.
    auto click = [&](std::int64_t i) { return i >= spacing && i % spacing == 0 && i / spacing <= 40 ? 0.5 : 0.0; };
    std::vector<std::int64_t> clicks;
    for (int k = 1; k <= 40; ++k) clicks.push_back(spacing * k);

    TempFolder folder;
    const auto path = folder / "clicks.wav";
    writeMonoWav(path, frames, click);
    std::vector<std::int64_t> theirs;
    // Asks for positions in samples, the unit of `clicks`, and uses the same 1024-point window and
    // 256-sample hop as our chain.
    for (const double s : runTool("aubioonset -i '" + path.string() + "' -O specflux -B 1024 -H 256 -T samples"))
        theirs.push_back(std::llround(s));

    // Ours: the analysis chain read after every hop.
    GeneratorHarness h;
    auto source = std::make_shared<TestSource>(1, [&](int, std::int64_t i) { return click(i); });
    source->running = true;
    // A click lies inside 1024 / 256 = 4 successive windows, hence a minimum gap of four hops; the
    // clicks themselves are almost 47 hops apart.
    auto detector = std::make_shared<OnsetDetector>(OnsetDetector::Parameters{
        .fftSize = 1024, .hopSize = 256, .medianWindowFrames = 8, .minHopsBetweenOnsets = 4, .threshold = 1.5});
    auto chain = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
        .input = source, .fftSize = 1024, .hopSize = 256, .stages = {SpectralStage::mono(detector)}, .analyzeOnly = true});
    std::vector<std::int64_t> ours;
    std::uint64_t seen = 0;
    for (std::int64_t start = 0; start < frames; start += 256) {
        (void)chain->calculatedSamples(h.beginSegment({.length = 256}), 256);
        // An onset is dated to the last sample of the block that revealed it. The click at 12 000
        // falls in the block from 11 776, so an onset found there is dated 12 031, an error of 31
        // samples or 0.65 ms.
        for (; seen < detector->onsetSerial(); ++seen) ours.push_back(start + 255);
    }

    const Timing mine = timingOf(ours, clicks);
    const Timing peer = timingOf(theirs, clicks);
    std::printf("[ peer     ] clicks: ours %zu onsets, mean %.2f ms, largest %.2f ms; aubioonset %zu onsets, "
                "mean %.2f ms, largest %.2f ms, %d missed, %d doubled\n",
                ours.size(), mine.meanMs, mine.largestMs, theirs.size(), peer.meanMs, peer.largestMs, peer.missed,
                peer.doubled);
    RecordProperty("aubioonset_onsets", int(theirs.size()));
    // Catches onsets far from every click, which `missed` and `doubled` don't show.
    EXPECT_EQ(ours.size(), clicks.size());
    EXPECT_EQ(mine.missed, 0);
    EXPECT_EQ(mine.doubled, 0);
    // Each click must be found in the block that contains it. The worst case is a click on a
    // block's first sample, such as 96 000: 255 / 48 = 5.31 ms. One block later would exceed the
    // limit.
    EXPECT_LT(mine.largestMs, 256.0 / 48.0);
}

TEST(ListeningPeerTest, BeatsOfTheBurstTrainBesideTheOutsideAnalyser) {
    if (!hasTool("aubiotrack")) GTEST_SKIP() << "aubiotrack is not installed (Debian aubio-tools; scripts/packages.txt lists it)";
    const std::int64_t frames = 24 * 48000;
    auto burst = [](std::int64_t i) {
        // Bursts of 240 samples (5 ms) every half second from 12 000 on. The first condition is
        // needed because the remainder is negative before that and would pass as inside a burst.
        if (i < 12'000 || (i - 12'000) % 24'000 >= 240) return 0.0;
        return 0.25118864315095796 * hashNoise(i);
    };
    TempFolder folder;
    const auto path = folder / "bursts.wav";
    writeMonoWav(path, frames, burst);
    const std::vector<double> theirs = runTool("aubiotrack -i '" + path.string() + "'");

    GeneratorHarness h;
    auto source = std::make_shared<TestSource>(1, [&](int, std::int64_t i) { return burst(i); });
    source->running = true;
    // The train runs at 120 BPM, inside the tempo limits but away from the preferred 100, so
    // settling on the preference would fail the check.
    auto beats = std::make_shared<BeatTrack::Control>(BeatTrack::Parameters{
        .source = std::make_shared<SpectralChain::Audio>(
            SpectralChain::Parameters{.input = source, .fftSize = 1024, .hopSize = 512, .analyzeOnly = true}),
        .tempoLimitA = 60, .tempoLimitB = 200, .preferredBPM = 100, .windowSeconds = 6});
    const Channels out = renderBlocks(h, beats, int(frames / 512));
    std::vector<double> ours;
    // Reads one value per 512-sample block and converts its position to seconds, the unit
    // `aubiotrack` prints.
    for (std::size_t i = 0; i < out[0].size(); i += 512)
        if (out[0][i] == 1.0) ours.push_back(double(i) / 48000.0);

    // Only intervals starting at 12 s or later count, twice the 6 s window, so the start-up is
    // left out. The median ignores a few dropped or extra beats. Without an interval it returns 0,
    // which fails the check on our own beats.
    auto medianInterval = [](const std::vector<double>& times) {
        std::vector<double> intervals;
        for (std::size_t k = 1; k < times.size(); ++k)
            if (times[k - 1] >= 12.0) intervals.push_back(times[k] - times[k - 1]);
        if (intervals.empty()) return 0.0;
        std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
        return intervals[intervals.size() / 2];
    };
    const double mine = medianInterval(ours);
    const double peer = medianInterval(theirs);
    std::printf("[ peer     ] bursts from 12 s: ours median beat interval %.4f s (tempo %.2f BPM at the end); "
                "aubiotrack %.4f s over %zu beats\n",
                mine, out[3].back(), peer, theirs.size());
    // The peer's figure is reported, not checked: on sparse bursts in digital
    // silence it beats only now and then.
    RecordProperty("aubiotrack_beats", int(theirs.size()));
    // Beats fall on block starts, 10.67 ms apart, and half a second is 46.875 blocks. Intervals of
    // 46 or 47 blocks (0.4907 s or 0.5013 s) therefore both have to pass.
    EXPECT_NEAR(mine, 0.5, 0.012);
}

}  // namespace
}  // namespace fuzzmoor::test
