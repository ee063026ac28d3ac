#pragma once
// What every benchmark against a peer plug-in shares: the plucked-string file
// both sides play (48 kHz mono, rendered once by the board's test loop on the
// offline driver), the processing thread's CPU clock, and the report of one
// timed pass over the whole file.
//
// The file lasts 60 s unless FUZZMOOR_PEER_BENCH_SECONDS says otherwise (CI
// runs it short). FUZZMOOR_PEER_BENCH_WAV keeps the file at that path, for a
// cross-check from the shell; otherwise it is written to the temporary folder
// and removed at the end.
#include "BrellinFuzzmoor/Board/TestLoopSource.h"
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "BrellinSynth/Drivers/NRTDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/Uuid.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace brellin::bench::peer {

inline constexpr double sampleRate = applicationSampleRate;
inline constexpr int blockSize = applicationBlockSize;
inline constexpr int controlBlockSize = 64;  // as the device runs a board
inline constexpr double defaultSeconds = 60.0;
inline constexpr double warmUpSeconds = 1.0;

inline double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

/// Every thread of the process, for a check: a side whose work other threads
/// do would show more here than on its processing thread.
inline double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

inline double fileSeconds() {
    static const double seconds = [] {
        const char* text = std::getenv("FUZZMOOR_PEER_BENCH_SECONDS");
        if (text == nullptr) return defaultSeconds;
        const double value = std::strtod(text, nullptr);
        return value > 0.0 && std::isfinite(value) ? value : defaultSeconds;
    }();
    return seconds;
}

/// The plucked-string signal, rendered once by the board's test loop on the
/// offline driver into a mono float WAV, then read back whole.
class PluckedFile {
public:
    PluckedFile() {
        if (const char* kept = std::getenv("FUZZMOOR_PEER_BENCH_WAV")) {
            _path = kept;
            _keep = true;
        } else {
            _path = std::filesystem::temp_directory_path() /
                    ("peer-plucks-" + platform::Uuid::random().toString() + ".wav");
        }
        {
            SynthesisEngineConfig config =
                applicationConfig(std::make_unique<NRTDriver>(_path, fileSeconds(), AudioFileFormat::wavFloat32));
            config.numOutputChannels = 1;
            config.numInputChannels = 0;
            config.controlBlockSize = controlBlockSize;
            const auto engine = SynthesisEngine::make(std::move(config));
            engine->add(std::make_shared<fuzzmoor::TestLoopSource>(
                fuzzmoor::TestLoopSource::Parameters{.targetBus = 0, .sampleRate = sampleRate}));
            engine->start();  // the whole render
            engine->stop();
        }
        WavFileReader reader(_path);
        if (reader.channels() != 1 || reader.sampleRate() != sampleRate)
            throw std::runtime_error("the plucked-string file is not 48 kHz mono");
        _samples = reader.read(reader.frameCount());
        // Whole blocks: the driver renders them, and both sides play them all.
        _samples.resize(_samples.size() / blockSize * blockSize);
        if (_samples.empty()) throw std::runtime_error("the plucked-string file is shorter than a block");
    }
    ~PluckedFile() {
        if (!_keep) {
            std::error_code ignored;
            std::filesystem::remove(_path, ignored);
        }
    }
    PluckedFile(const PluckedFile&) = delete;
    PluckedFile& operator=(const PluckedFile&) = delete;

    const std::vector<float>& samples() const { return _samples; }
    int blocks() const { return static_cast<int>(_samples.size() / blockSize); }
    double seconds() const { return static_cast<double>(_samples.size()) / sampleRate; }
    const float* block(int index) const { return _samples.data() + static_cast<std::size_t>(index) * blockSize; }

    static const PluckedFile& shared() {
        static const PluckedFile file;
        return file;
    }

private:
    std::filesystem::path _path;
    bool _keep = false;
    std::vector<float> _samples;
};

inline int warmUpBlocks(const PluckedFile& file) {
    return std::min(file.blocks(), static_cast<int>(warmUpSeconds * sampleRate) / blockSize);
}

/// What a benchmark hands back for one timed pass: manual time is the
/// processing thread's CPU over the pass, "core%" its share of one core.
inline void reportPass(benchmark::State& state, const PluckedFile& file, double cpuSeconds, double processSeconds,
                       double sumSquares) {
    state.SetIterationTime(cpuSeconds);
    state.counters["core%"] = 100.0 * cpuSeconds / file.seconds();
    state.counters["process core%"] = 100.0 * processSeconds / file.seconds();
    state.counters["us/block"] = 1e6 * cpuSeconds / file.blocks();
    state.counters["out dBFS"] = 10.0 * std::log10(sumSquares / static_cast<double>(file.samples().size()) + 1e-30);
}

/// The timed passes of one side: per repetition, every block of the file
/// through `play(b)`, which processes block b and returns the processing
/// thread's CPU seconds it took, with `output()` the block it left after each;
/// reported by reportPass. A pass whose output is not finite stops the
/// benchmark with an error naming `side`.
template <class Play, class Output>
void timedPasses(benchmark::State& state, const PluckedFile& file, const char* side, Play&& play, Output&& output) {
    for (auto _ : state) {
        double cpu = 0.0;
        double sumSquares = 0.0;
        const double processStart = processCpuSeconds();
        for (int b = 0; b < file.blocks(); ++b) {
            cpu += play(b);
            const float* out = output();
            for (int i = 0; i < blockSize; ++i) sumSquares += static_cast<double>(out[i]) * out[i];
        }
        const double process = processCpuSeconds() - processStart;
        if (!std::isfinite(sumSquares)) state.SkipWithError((std::string(side) + "'s output is not finite").c_str());
        reportPass(state, file, cpu, process, sumSquares);
    }
}

/// One pass over the file per repetition, timed by the pass itself.
template <class Run>
void registerPass(const std::string& name, Run&& run) {
    benchmark::RegisterBenchmark(name.c_str(), std::forward<Run>(run))
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace brellin::bench::peer
