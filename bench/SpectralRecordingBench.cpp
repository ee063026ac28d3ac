// What playing back spectral recordings costs, 48 kHz, 512-frame blocks, warm:
//
// - BM_Additive/P: AdditiveSynthesizer.Audio over a recording at N = 4096
//   with P partials, per block. Aim at P = 2047: at most a quarter of the
//   10.67 ms block.
// - BM_AdditiveScalarSine/P: the same arithmetic as a plain loop with the
//   library's scalar sine per partial and sample. Aim: the bank at most 0.3x.
// - BM_AdditiveFused/P: the same arithmetic hand-fused, the phase step, the
//   same vector sine and the dot product run chunk by chunk over 64 partials
//   so each chunk stays in registers and the first cache. Aim: the bank at
//   most 1.2x.
// - BM_PlayerChainPerHop: a SpectralPlayBuffer (looping, rate 0.75) feeding a
//   source-mode chain at 2048/512, per hop, against BM_InverseTransform, the
//   one 2048-point inverse real FFT a chain in source mode runs per hop.
//   Aim: at most 3x.
// - BM_WriteFile, BM_ReadFile: a 2000-frame spectral frame file at N = 2048
//   (16 MB) written and read on a tmpfs folder, against BM_PlainWrite and
//   BM_PlainRead, the same bytes written from and read into a preallocated
//   array with write(2) and read(2). Aim: at most 1.5x each way.
//
// The bank's output must match the two loops' (within 1e-4 of its peak)
// before they are timed. Run with --benchmark_repetitions=15
// --benchmark_enable_random_interleaving=true for the ranges; note the
// machine's load (uptime) with the figures.
#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Buffers/SpectralFrameBuffer.h"
#include "BrellinSynth/Buffers/SpectralFrameFile.h"
#include "BrellinSynth/Generators/Spectral/AdditiveSynthesizer.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "BrellinSynth/Generators/Spectral/SpectralPlayBuffer.h"
#include "Platform/RealFft.h"
#include "Platform/Vector.h"
#include "bench/BenchSupport.h"
#include "bench/GeneratorPuller.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace brellin;

constexpr int blockSize = bench::applicationBlockSize;
constexpr int warmBlocks = 8;
constexpr int bankSize = 4096;

/// `frames` frames at N whose magnitudes fall with the bin, changing from frame to frame.
std::shared_ptr<SpectralFrameBuffer> recording(int n, int frames) {
    auto buffer = std::make_shared<SpectralFrameBuffer>(n, n / 4, frames, bench::applicationSampleRate);
    SpectralBuffer frame(n);
    for (int i = 0; i < frames; ++i) {
        for (int k = 1; k < n / 2; ++k) {
            frame.magnitudes()[k] = 1.0f / float(k) * (1.0f + 0.1f * float((k * 7 + i) % 5));
            frame.phases()[k] = std::remainder(0.37f * float(k * (i + 1)), spectralTwoPi);
        }
        buffer->writeFrame(frame, i);
    }
    return buffer;
}

const std::shared_ptr<SpectralFrameBuffer>& bankRecording() {
    static const auto frames = recording(bankSize, 8);
    return frames;
}

std::shared_ptr<AdditiveSynthesizer::Audio> bank(int partials) {
    return std::make_shared<AdditiveSynthesizer::Audio>(
        AdditiveSynthesizer::Parameters{.frames = bankRecording(), .position = 0.5, .partials = partials});
}

/// The bank's arithmetic written out: magnitudes at position 0.5, steps at
/// the recording's rate, phases reduced every block.
template <bool fused>
class AdditiveLoop {
public:
    explicit AdditiveLoop(int partials)
        : _p(partials), _mag(std::size_t(partials)), _phase(std::size_t(partials)), _step(std::size_t(partials)),
          _sine(chunk), out(std::size_t(blockSize)) {
        const SpectralFrameBuffer& frames = *bankRecording();
        const int last = frames.frameCount() - 1;
        const double g = last * 0.5;
        const int i = int(g);
        const float t = float(g - i);
        for (int k = 1; k <= _p; ++k) {
            const float a = frames.magnitudes(i)[k], b = frames.magnitudes(std::min(last, i + 1))[k];
            _mag[std::size_t(k - 1)] = a + t * (b - a);
            _step[std::size_t(k - 1)] = float(k) * spectralTwoPi * 1.0f / float(bankSize);
        }
    }

    void render() {
        float* phase = _phase.data();
        const float* step = _step.data();
        const float* mag = _mag.data();
        for (int s = 0; s < blockSize; ++s) {
            float sum = 0.0f;
            if constexpr (fused) {
                for (int from = 0; from < _p; from += chunk) {
                    const int count = std::min(chunk, _p - from);
                    float* ph = phase + from;
                    for (int k = 0; k < count; ++k) ph[k] += step[from + k];
                    platform::vec::sine(ph, _sine.data(), count);
                    sum += platform::vec::dotProduct(_sine.data(), mag + from, count);
                }
            } else {
                for (int k = 0; k < _p; ++k) {
                    phase[k] += step[k];
                    sum += std::sin(phase[k]) * mag[k];
                }
            }
            out[std::size_t(s)] = sum;
        }
        for (int k = 0; k < _p; ++k) phase[k] = std::remainder(phase[k], spectralTwoPi);
    }

private:
    static constexpr int chunk = 64;
    int _p;
    std::vector<float> _mag, _phase, _step, _sine;

public:
    std::vector<double> out;
};

template <bool fused>
bool loopMatchesBank(int partials) {
    bench::GeneratorPuller puller(bank(partials));
    AdditiveLoop<fused> loop(partials);
    for (int b = 0; b < 4; ++b) {
        const BlockResult out = puller.next();
        loop.render();
        double peak = 0.0;
        for (int i = 0; i < blockSize; ++i) peak = std::max(peak, std::fabs(out.channel(0)[i]));
        for (int i = 0; i < blockSize; ++i)
            if (std::fabs(out.channel(0)[i] - loop.out[std::size_t(i)]) > 1e-4 * peak) return false;
    }
    return true;
}

void BM_Additive(benchmark::State& state) { bench::runPulled(state, bank(int(state.range(0))), warmBlocks); }
BENCHMARK(BM_Additive)->Arg(2047)->Arg(255);

template <bool fused>
void BM_AdditiveLoop(benchmark::State& state) {
    const int partials = int(state.range(0));
    if (!loopMatchesBank<fused>(partials)) return state.SkipWithError("the loop does not give the bank's output");
    AdditiveLoop<fused> loop(partials);
    for (int b = 0; b < warmBlocks; ++b) loop.render();
    for (auto _ : state) {
        loop.render();
        benchmark::DoNotOptimize(loop.out.back());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_AdditiveLoop<false>)->Name("BM_AdditiveScalarSine")->Arg(2047)->Arg(255);
BENCHMARK(BM_AdditiveLoop<true>)->Name("BM_AdditiveFused")->Arg(2047)->Arg(255);

// ---- The player's chain -----------------------------------------------------------------

void BM_PlayerChainPerHop(benchmark::State& state) {
    auto player = SpectralPlayBuffer::make(
        {.frames = recording(2048, 64), .fftSize = 2048, .hopSize = 512, .loop = true, .rate = 0.75});
    // The hop is the block: one pull an iteration.
    bench::runPulled(state, std::make_shared<SpectralChain::Audio>(
                                SpectralChain::SourceParameters{.source = player, .fftSize = 2048, .hopSize = 512}),
                     warmBlocks);
}
BENCHMARK(BM_PlayerChainPerHop);

void BM_InverseTransform(benchmark::State& state) {
    auto fft = platform::RealFft::plan(2048);
    if (!fft) return state.SkipWithError("no plan");
    std::vector<float> re(1024), im(1024), out(2048);
    for (int k = 0; k < 1024; ++k) {
        re[std::size_t(k)] = std::cos(0.1f * float(k)) / float(k + 1);
        im[std::size_t(k)] = std::sin(0.1f * float(k)) / float(k + 1);
    }
    for (auto _ : state) {
        fft->inverse(re.data(), im.data(), out.data());
        benchmark::DoNotOptimize(out[2047]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_InverseTransform);

// ---- Files ------------------------------------------------------------------------------

constexpr int fileFrames = 2000;
constexpr std::size_t fileBytes = 40 + std::size_t(fileFrames) * 4 * 2048;

/// A folder on tmpfs where there is one, so the file system's own speed stays out.
const std::filesystem::path& fileFolder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path shm = "/dev/shm";
        std::filesystem::path base = std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
        auto path = base / ("fuzzmoor-SpectralRecordingBench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

struct RemoveFolder {
    ~RemoveFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(fileFolder(), ignored);
    }
};

const std::shared_ptr<SpectralFrameBuffer>& fileRecording() {
    static const auto frames = recording(2048, fileFrames);
    return frames;
}

void BM_WriteFile(benchmark::State& state) {
    const auto path = fileFolder() / "written.brsf";
    for (auto _ : state) writeSpectralFrameFile(*fileRecording(), path);
    state.SetBytesProcessed(state.iterations() * std::int64_t(fileBytes));
}
BENCHMARK(BM_WriteFile)->Unit(benchmark::kMillisecond);

void BM_ReadFile(benchmark::State& state) {
    const auto path = fileFolder() / "read.brsf";
    writeSpectralFrameFile(*fileRecording(), path);
    for (auto _ : state) {
        const auto frames = readSpectralFrameFile(path);
        benchmark::DoNotOptimize(frames->dc(fileFrames - 1));
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(fileBytes));
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);

std::vector<char>& plainBytes() {
    static std::vector<char> bytes(fileBytes, 1);
    return bytes;
}

void BM_PlainWrite(benchmark::State& state) {
    const auto path = fileFolder() / "plain-written";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, plainBytes().data(), fileBytes) != ssize_t(fileBytes))
            return state.SkipWithError("write failed");
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(fileBytes));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
    const auto path = fileFolder() / "read.brsf";
    writeSpectralFrameFile(*fileRecording(), path);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::read(fd, plainBytes().data(), fileBytes) != ssize_t(fileBytes))
            return state.SkipWithError("read failed");
        ::close(fd);
        benchmark::DoNotOptimize(plainBytes()[fileBytes - 1]);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(fileBytes));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const RemoveFolder cleanUp;
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        for (const std::string p : {"2047", "255"}) {
            const std::string bankName = "BM_Additive/" + p;
            r.printRatioWithRange(("Additive P " + p + " / scalar-sine loop").c_str(), bankName,
                                  "BM_AdditiveScalarSine/" + p, "at most 0.3");
            r.printRatioWithRange(("Additive P " + p + " / fused loop").c_str(), bankName, "BM_AdditiveFused/" + p,
                                  "at most 1.2");
            if (const auto perBlock = r.cpu(bankName))
                std::printf("Additive P %s: %.3f ms per block, %.1f %% of the block (aim at P 2047: at most 25 %%)\n",
                            p.c_str(), *perBlock / 1e6, 100.0 * *perBlock / (1e9 * blockSize / 48000.0));
        }
        r.printRatioWithRange("Player chain 2048/512 per hop / inverse transform", "BM_PlayerChainPerHop",
                              "BM_InverseTransform", "at most 3");
        r.printRatioWithRange("Spectral file write / plain write", "BM_WriteFile", "BM_PlainWrite", "at most 1.5");
        r.printRatioWithRange("Spectral file read / plain read", "BM_ReadFile", "BM_PlainRead", "at most 1.5");
    });
}
