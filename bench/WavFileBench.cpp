// What our own WAV code costs against libsndfile doing the same job: a whole
// file of one second of stereo at 48 kHz, written or read in 512-frame blocks
// (open, every block, and the closing size patch included), on the same
// format. Throughput is reported as items (frames) per second.
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "BrellinSynth/AudioFiles/WavFileWriter.h"

#include "bench/BenchFolder.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

using namespace brellin;

namespace {

constexpr int channels = 2;
constexpr int sampleRate = 48000;
constexpr std::int64_t fileFrames = 48000;
constexpr std::int64_t blockFrames = 512;

const bench::BenchFolder& folder() {
    static const bench::BenchFolder instance("wavbench");
    return instance;
}

const std::vector<float>& signal() {
    static const std::vector<float> samples = [] {
        std::vector<float> s(static_cast<std::size_t>(fileFrames * channels));
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = 0.8f * static_cast<float>(std::sin(0.0123 * static_cast<double>(i / channels) + (i % 2)));
        return s;
    }();
    return samples;
}

int libsndfileSubtype(WavEncoding encoding) {
    switch (encoding) {
        case WavEncoding::int16: return SF_FORMAT_PCM_16;
        case WavEncoding::int24: return SF_FORMAT_PCM_24;
        case WavEncoding::float32: return SF_FORMAT_FLOAT;
    }
    return SF_FORMAT_FLOAT;
}

void ourWrite(benchmark::State& state, WavEncoding encoding) {
    const auto path = folder().file("ours-write.wav");
    const float* samples = signal().data();
    for (auto _ : state) {
        WavFileWriter writer(path, channels, sampleRate, encoding);
        for (std::int64_t at = 0; at < fileFrames; at += blockFrames)
            writer.write(samples + at * channels, std::min(blockFrames, fileFrames - at));
        writer.finalize();
    }
    state.SetItemsProcessed(state.iterations() * fileFrames);
}

void libsndfileWrite(benchmark::State& state, WavEncoding encoding) {
    const auto path = folder().file("theirs-write.wav");
    const float* samples = signal().data();
    for (auto _ : state) {
        SF_INFO info{};
        info.samplerate = sampleRate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | libsndfileSubtype(encoding);
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (file == nullptr) {
            state.SkipWithError(sf_strerror(nullptr));
            return;
        }
        for (std::int64_t at = 0; at < fileFrames; at += blockFrames)
            sf_writef_float(file, samples + at * channels, std::min(blockFrames, fileFrames - at));
        sf_close(file);
    }
    state.SetItemsProcessed(state.iterations() * fileFrames);
}

std::filesystem::path readSource(WavEncoding encoding) {
    const auto path = folder().file(encoding == WavEncoding::int16 ? "source16.wav" : "source24.wav");
    if (!std::filesystem::exists(path)) {
        WavFileWriter writer(path, channels, sampleRate, encoding);
        writer.write(signal().data(), fileFrames);
        writer.finalize();
    }
    return path;
}

void ourRead(benchmark::State& state, WavEncoding encoding) {
    const auto path = readSource(encoding);
    std::vector<float> block(static_cast<std::size_t>(blockFrames * channels));
    float sum = 0;
    for (auto _ : state) {
        WavFileReader reader(path);
        while (reader.read(block.data(), blockFrames) > 0) sum += block[0];
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * fileFrames);
}

void libsndfileRead(benchmark::State& state, WavEncoding encoding) {
    const auto path = readSource(encoding);
    std::vector<float> block(static_cast<std::size_t>(blockFrames * channels));
    float sum = 0;
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (file == nullptr) {
            state.SkipWithError(sf_strerror(nullptr));
            return;
        }
        while (sf_readf_float(file, block.data(), blockFrames) > 0) sum += block[0];
        sf_close(file);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * fileFrames);
}

}  // namespace

BENCHMARK_CAPTURE(ourWrite, int24, WavEncoding::int24);
BENCHMARK_CAPTURE(libsndfileWrite, int24, WavEncoding::int24);
BENCHMARK_CAPTURE(ourWrite, float32, WavEncoding::float32);
BENCHMARK_CAPTURE(libsndfileWrite, float32, WavEncoding::float32);
BENCHMARK_CAPTURE(ourRead, int16, WavEncoding::int16);
BENCHMARK_CAPTURE(libsndfileRead, int16, WavEncoding::int16);
BENCHMARK_CAPTURE(ourRead, int24, WavEncoding::int24);
BENCHMARK_CAPTURE(libsndfileRead, int24, WavEncoding::int24);
