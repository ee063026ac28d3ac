// What the disk player costs. The render: one stereo block of DiskIn.Audio at
// rate 1 and at rate 1.37 (interpolating), its halves ready, against a fused
// loop doing the same two-point read from two in-memory float halves; aim at
// most 1.3x. The reader: one 4096-frame half filled from a 44.1 kHz stereo
// FLAC converted to 48 kHz, against the 21.3 ms that half lasts at rate 4
// (aim under 10 %), and against its peer, libsndfile's sequential read of the
// same frames plus libsoxr's one-shot conversion of them (aim at most 1.2x).
// And the idle reader's CPU over 5 s, in % of a core.
#include "BrellinSynth/Generators/Disk/DiskIn.h"
#include "Platform/AudioFile/ConvertingFileReader.h"
#include "bench/BenchFolder.h"
#include "bench/BenchSupport.h"
#include "bench/GeneratorPuller.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <soxr.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr std::int64_t halfFrames = 4096;
constexpr double fileRate = 44100.0;

const bench::BenchFolder& folder() {
    static const bench::BenchFolder instance("DiskInBench");
    return instance;
}

/// `seconds` of stereo noise and a sine at `rate`, written through libsndfile.
std::filesystem::path makeFile(const char* name, int format, double rate, int seconds) {
    const std::filesystem::path path = folder().file(name);
    if (std::filesystem::exists(path)) return path;
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        std::exit(1);
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    std::vector<float> frames(static_cast<std::size_t>(rate) * 2);
    for (int s = 0; s < seconds; ++s) {
        for (std::size_t k = 0; k < frames.size() / 2; ++k) {
            const float tone = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(k) / rate));
            frames[2 * k] = tone + noise(random);
            frames[2 * k + 1] = -tone + noise(random);
        }
        sf_writef_float(file, frames.data(), static_cast<sf_count_t>(frames.size() / 2));
    }
    sf_close(file);
    return path;
}

std::filesystem::path renderFile() { return makeFile("render.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000.0, 20); }
std::filesystem::path flacFile() { return makeFile("reader.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, fileRate, 60); }

// ---- The render ----------------------------------------------------------------

void waitForReader(const DiskIn::Audio& player) {
    while (player.refillsPendingForTesting() > 0) std::this_thread::yield();
}

void runPlayer(benchmark::State& state, double rate) {
    auto player = DiskIn::Audio::make({.url = renderFile(), .channelCount = 2, .rate = rate, .loop = true,
                                       .bufferFrames = halfFrames, .sampleRate = bench::applicationSampleRate});
    bench::GeneratorPuller puller(player);
    for (int b = 0; b < 16; ++b) {
        puller.next();
        waitForReader(*player);
    }
    for (auto _ : state) {
        const BlockResult out = puller.next();
        benchmark::DoNotOptimize(out.channel(1)[blockSize - 1]);
        if (player->refillsPendingForTesting() > 0) {
            // Halves ready for every timed block: the reader is not what is measured here.
            state.PauseTiming();
            waitForReader(*player);
            state.ResumeTiming();
        }
    }
    if (player->underrunCount() != 0) state.SkipWithError("the player underran");
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_DiskInRate1(benchmark::State& state) { runPlayer(state, 1.0); }
void BM_DiskInRate137(benchmark::State& state) { runPlayer(state, 1.37); }

/// The same read by hand: two planar float halves, a position moving by the
/// rate, the two-point interpolation held inside the half, into doubles.
struct FusedHalves {
    FusedHalves() : halves(2 * 2 * halfFrames) {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (float& x : halves) x = unit(random);
    }
    void render(double rate) {
        for (int i = 0; i < blockSize; ++i) {
            if (pos >= static_cast<double>(halfFrames)) {
                pos -= static_cast<double>(halfFrames);
                active = 1 - active;
            }
            const auto k = static_cast<std::int64_t>(pos);
            const std::int64_t k2 = std::min(k + 1, halfFrames - 1);
            const double f = pos - static_cast<double>(k);
            for (int c = 0; c < 2; ++c) {
                const float* h = halves.data() + (active * 2 + c) * halfFrames;
                const double a = h[k];
                const double b = h[k2];
                out[c][i] = a + (b - a) * f;
            }
            pos += rate;
        }
    }
    std::vector<float> halves;
    double out[2][blockSize] = {};
    double pos = 0.0;
    int active = 0;
};

void runFused(benchmark::State& state, double rate) {
    FusedHalves fused;
    for (auto _ : state) {
        fused.render(rate);
        benchmark::DoNotOptimize(fused.out[1][blockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_FusedHalvesRate1(benchmark::State& state) { runFused(state, 1.0); }
void BM_FusedHalvesRate137(benchmark::State& state) { runFused(state, 1.37); }

BENCHMARK(BM_DiskInRate1);
BENCHMARK(BM_FusedHalvesRate1);
BENCHMARK(BM_DiskInRate137);
BENCHMARK(BM_FusedHalvesRate137);

// ---- The reader ----------------------------------------------------------------

/// What one fill does: 4096 converted frames read, then spread into two planar halves.
void BM_ReaderFillHalf(benchmark::State& state) {
    platform::ConvertingFileReader reader;
    if (!reader.open(flacFile(), 2, bench::applicationSampleRate, halfFrames)) return state.SkipWithError("open");
    std::vector<float> interleaved(2 * halfFrames);
    std::vector<float> half(2 * halfFrames);
    for (auto _ : state) {
        const auto got = reader.read(interleaved.data(), halfFrames);
        for (int c = 0; c < 2; ++c)
            for (std::int64_t m = 0; m < got.frames; ++m) half[c * halfFrames + m] = interleaved[m * 2 + c];
        benchmark::DoNotOptimize(half.data());
        if (got.frames < halfFrames) {
            state.PauseTiming();
            reader.rewind();
            state.ResumeTiming();
        }
    }
}

/// The peer: libsndfile reads the file frames a half needs, libsoxr converts
/// them in one call.
void BM_PeerReadAndOneShot(benchmark::State& state) {
    SF_INFO info{};
    SNDFILE* file = sf_open(flacFile().c_str(), SFM_READ, &info);
    if (file == nullptr) return state.SkipWithError("open");
    const auto inputFrames = static_cast<std::size_t>(std::ceil(halfFrames * fileRate / bench::applicationSampleRate));
    std::vector<float> input(2 * inputFrames);
    std::vector<float> output(2 * (halfFrames + 64));
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    for (auto _ : state) {
        sf_count_t got = sf_readf_float(file, input.data(), static_cast<sf_count_t>(inputFrames));
        if (got < static_cast<sf_count_t>(inputFrames)) {
            state.PauseTiming();
            sf_seek(file, 0, SEEK_SET);
            state.ResumeTiming();
            got = sf_readf_float(file, input.data(), static_cast<sf_count_t>(inputFrames));
        }
        std::size_t done = 0;
        soxr_oneshot(fileRate, bench::applicationSampleRate, 2, input.data(), static_cast<std::size_t>(got), nullptr,
                     output.data(), output.size() / 2, &done, &io, &quality, nullptr);
        benchmark::DoNotOptimize(output.data());
    }
    sf_close(file);
}

BENCHMARK(BM_ReaderFillHalf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerReadAndOneShot)->Unit(benchmark::kMicrosecond);

// ---- The idle reader -------------------------------------------------------------

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

/// One player made and left alone: its reader polls every 0.5 ms. Reports
/// the process's CPU time over the wait (the main thread sleeps) as % of a core.
void BM_IdleReader(benchmark::State& state) {
    const char* seconds = std::getenv("FUZZMOOR_DISKIN_IDLE_SECONDS");
    const double wait = seconds != nullptr ? std::atof(seconds) : 5.0;
    auto player = DiskIn::Audio::make({.url = renderFile(), .channelCount = 2, .bufferFrames = halfFrames});
    double percent = 0.0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        percent = 100.0 * (processCpuSeconds() - before) / elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["cpu_percent"] = percent;
    std::printf("Idle reader: %.3f %% of a core over %.1f s (expected well under 1 %%)\n", percent, wait);
}

BENCHMARK(BM_IdleReader)->UseManualTime()->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("DiskIn.Audio rate 1 / fused halves", "BM_DiskInRate1", "BM_FusedHalvesRate1", "at most 1.3");
        r.printRatioWithRange("DiskIn.Audio rate 1.37 / fused halves", "BM_DiskInRate137", "BM_FusedHalvesRate137",
                              "at most 1.3");
        r.printRatioWithRange("Reader fill / libsndfile + libsoxr one-shot", "BM_ReaderFillHalf", "BM_PeerReadAndOneShot",
                              "at most 1.2");
        if (const auto fill = r.real("BM_ReaderFillHalf"))
            std::printf("Reader fill / a half at rate 4 (21.3 ms): %.2f %% (aim: under 10 %%)\n",
                        100.0 * *fill / (1e9 * halfFrames / 4.0 / bench::applicationSampleRate));
    });
}
