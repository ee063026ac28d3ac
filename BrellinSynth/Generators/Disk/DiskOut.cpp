#include "BrellinSynth/Generators/Disk/DiskOut.h"

#include "BrellinSynth/AudioFiles/RF64Writer.h"
#include "BrellinSynth/Binding/EngineIdentity.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "Platform/AudioFile/SoundFile.h"
#include "Platform/Precondition.h"
#include "Platform/SerialQueue.h"
#include "Platform/Vector.h"
#include "Platform/WakeSignal.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace brellin {

DiskOutError::DiskOutError(Kind kind, int status, AudioFileFormat format)
    : std::runtime_error("DiskOutError"), _kind(kind), _status(status), _format(format) {}

DiskOutError DiskOutError::cannotCreateFile(int status) {
    return DiskOutError(Kind::cannotCreateFile, status, AudioFileFormat::wavFloat32);
}
DiskOutError DiskOutError::cannotSetFormat(int status) {
    return DiskOutError(Kind::cannotSetFormat, status, AudioFileFormat::wavFloat32);
}
DiskOutError DiskOutError::compressedFormatNotSupported(AudioFileFormat format) {
    return DiskOutError(Kind::compressedFormatNotSupported, 0, format);
}
DiskOutError DiskOutError::unsupportedFormatOnPlatform(AudioFileFormat format) {
    return DiskOutError(Kind::unsupportedFormatOnPlatform, 0, format);
}

namespace DiskOut {
namespace {

constexpr std::int64_t maxChannelCount = 1073741823;
constexpr auto writerPollInterval = std::chrono::microseconds(500);

bool isPowerOfTwo(std::int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

/// Bytes one sample takes in a file the container cap limits.
std::int64_t cappedBytesPerSample(AudioFileFormat format) {
    return static_cast<std::int64_t>(fileBitsPerChannel(format)) / 8;
}

std::int64_t checkedChannelCount(std::int64_t channelCount) {
    platform::precondition(channelCount >= 1 && channelCount <= maxChannelCount,
                           "DiskOut.Audio: channelCount must be 1 ... 1,073,741,823");
    return channelCount;
}

std::int64_t checkedRingFrames(std::int64_t channelCount, std::int64_t ringFrames) {
    platform::precondition(isPowerOfTwo(ringFrames), "DiskOut.Audio: ringFrames must be a power of two");
    std::int64_t bytes = 0;
    platform::precondition(!__builtin_mul_overflow(channelCount, ringFrames, &bytes) &&
                               !__builtin_mul_overflow(bytes, std::int64_t{4}, &bytes),
                           "DiskOut.Audio: ring too large");
    return ringFrames;
}

// g++ splits a loop that also copies into a memcpy call and a loop of what is
// left, which would read the source twice; the point of the loop below is the
// one pass.
#if defined(__GNUC__) && !defined(__clang__)
#define DISKOUT_ONE_PASS optimize("no-tree-loop-distribute-patterns"),
#else
#define DISKOUT_ONE_PASS
#endif

/// The pass-through and the ring's copy of one channel in a single read of the
/// source. This loop is nearly all a recorder's render costs, so it gets the
/// wider vectors where the processor has them; a conversion is exactly rounded,
/// so either version gives the same bits.
__attribute__((DISKOUT_ONE_PASS target_clones("avx2", "default"))) void passAndQueue(
    const double* __restrict source, double* __restrict out, float* __restrict ring, int count) noexcept {
    for (int i = 0; i < count; ++i) {
        const double x = source[i];
        out[i] = x;
        ring[i] = static_cast<float>(x);
    }
}

#undef DISKOUT_ONE_PASS

/// The ring's copy alone, for a block whose pass-through is the source's own result.
__attribute__((target_clones("avx2", "default"))) void queueOnly(const double* __restrict source,
                                                                  float* __restrict ring, int count) noexcept {
    for (int i = 0; i < count; ++i) ring[i] = static_cast<float>(source[i]);
}

}  // namespace

std::shared_ptr<Audio> Audio::make(Parameters parameters) {
    checkedRingFrames(checkedChannelCount(parameters.channelCount), parameters.ringFrames);
    // Refused before anything is allocated or created.
    if (isCompressed(parameters.format)) throw DiskOutError::compressedFormatNotSupported(parameters.format);
    auto recorder = std::make_shared<Audio>(Passkey(), std::move(parameters));
    recorder->startWriter();
    registerRootGenerator(recorder);
    return recorder;
}

Audio::Audio(Passkey, Parameters parameters)
    : AudioGenerator(static_cast<int>(checkedChannelCount(parameters.channelCount))),
      _channelCount(parameters.channelCount),
      _source(parameters.source.resolved()),
      _ring(std::make_unique<float[]>(
          static_cast<std::size_t>(parameters.channelCount * checkedRingFrames(parameters.channelCount, parameters.ringFrames)))),
      _ringSize(parameters.ringFrames),
      _ringMask(parameters.ringFrames - 1),
      _interleaved(std::make_unique<float[]>(static_cast<std::size_t>(parameters.channelCount * parameters.ringFrames))),
      _mulAdd(std::move(parameters.mul), std::move(parameters.add)),
      _format(parameters.format),
      _wake(std::make_shared<platform::WakeSignal>()) {
    if (isCompressed(_format)) throw DiskOutError::compressedFormatNotSupported(_format);
    openFile(parameters.url, parameters.sampleRate);
    _queue = std::make_unique<platform::SerialQueue>(std::string(engineReverseDNSPrefix) + ".diskout");
}

void Audio::openFile(const std::filesystem::path& url, double sampleRate) {
    if (usesRF64Writer(_format)) {
        // RF64WriterError passes on unchanged.
        _rf64Writer = std::make_unique<RF64Writer>(url, _format, sampleRate, static_cast<int>(_channelCount));
        return;
    }
    const SoundFileLayout layout = soundFileLayout(_format);
    auto file = std::make_unique<platform::SoundFileWriter>();
    const int status =
        file->create(url, layout.container, layout.encoding, static_cast<int>(_channelCount), sampleRate);
    if (status != 0) throw DiskOutError::cannotCreateFile(status);
    if (!file->isOpen()) throw DiskOutError::cannotCreateFile(0);
    _soundFile = std::move(file);
}

Audio::~Audio() {
    const bool wasRecording = !_stopped.exchange(true, std::memory_order_acq_rel);
    _wake->signal();
    // Joins the writer: it ends after the drain that follows the stop, and
    // never touches the recorder again. The owner that lets go is never the
    // render thread, and waits at most for that one drain.
    _queue.reset();
    if (wasRecording) {
        // Whatever the render added after the writer's last look.
        drainRing();
        closeFiles(false);
    }
}

void Audio::startWriter() {
    // The recorder outlives the item: its destructor joins the writer before
    // anything the item reads is gone, so the item needs no reference of its own.
    _queue->async([this, wake = _wake] {
        for (;;) {
            const bool stopped = _stopped.load(std::memory_order_acquire);
            if (stopped || !_writerPaused.load(std::memory_order_acquire)) drainRing();
            if (stopped) return;
            // A wait rather than a sleep, so a stop need not sit out the interval.
            wake->waitFor(writerPollInterval);
        }
    });
}

void Audio::drainRing() {
    const std::int64_t r = _framesRead.load(std::memory_order_relaxed);
    const std::int64_t w = _framesWritten.load(std::memory_order_acquire);
    const std::int64_t pending = w - r;
    if (pending <= 0) return;
    if (!_soundFile && !_rf64Writer) return;
    if (_fileTooLarge.load(std::memory_order_relaxed)) {
        _framesRead.store(w, std::memory_order_release);
        return;
    }

    const bool capped = !supportsLargeFiles(_format);
    const std::int64_t bytesPerSample = cappedBytesPerSample(_format);
    const std::int64_t channels = _channelCount;
    std::int64_t done = 0;
    while (done < pending) {
        const std::int64_t n = std::min(pending - done, _ringSize);
        const std::int64_t already = _cumulativeFramesWritten.load(std::memory_order_relaxed);
        if (capped) {
            std::int64_t projected = 0;
            const bool overflow = __builtin_add_overflow(already, n, &projected) ||
                                  __builtin_mul_overflow(projected, channels, &projected) ||
                                  __builtin_mul_overflow(projected, bytesPerSample, &projected);
            if (overflow || projected > containerByteCap) {
                // The chunk that would cross the cap is left out whole, so the file stays valid.
                _fileTooLarge.store(true, std::memory_order_release);
                _framesRead.store(w, std::memory_order_release);
                return;
            }
        }
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t slot = (r + done + i) & _ringMask;
            float* const frame = _interleaved.get() + i * channels;
            for (std::int64_t j = 0; j < channels; ++j) frame[j] = _ring[static_cast<std::size_t>(j * _ringSize + slot)];
        }
        // A failed chunk is not retried: recording goes on with the next one.
        if (!writeChunk(_interleaved.get(), n)) _writeError.store(true, std::memory_order_release);
        _cumulativeFramesWritten.store(already + n, std::memory_order_relaxed);
        done += n;
    }
    _framesRead.store(r + pending, std::memory_order_release);
}

bool Audio::writeChunk(const float* interleaved, std::int64_t frames) {
    int failing = _failWrites.load(std::memory_order_acquire);
    while (failing > 0) {
        if (_failWrites.compare_exchange_weak(failing, failing - 1, std::memory_order_acq_rel)) return false;
    }
    if (_rf64Writer) {
        try {
            _rf64Writer->writeFloat32Interleaved(interleaved, frames);
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
    return _soundFile->write(interleaved, frames) == 0;
}

void Audio::closeFiles(bool reportErrors) {
    if (_soundFile) {
        if (_soundFile->close() != 0 && reportErrors) _writeError.store(true, std::memory_order_release);
        _soundFile.reset();
    }
    if (_rf64Writer) {
        try {
            _rf64Writer->close();
        } catch (const std::exception&) {
            if (reportErrors) _writeError.store(true, std::memory_order_release);
        }
        _rf64Writer.reset();
    }
}

void Audio::close() {
    if (_stopped.exchange(true, std::memory_order_acq_rel)) return;
    _wake->signal();
    // The writer's item ends after the drain that follows the stop; the queue
    // is serial, so this empty item runs only once the ring is in the file.
    _queue->sync([] {});
    closeFiles(true);
}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    if (count < 1) return _result.view();
    checkCount(count);
    const InputSamples source = _source.readAllowingShortPull(graph, count, true);

    const std::int64_t w = _framesWritten.load(std::memory_order_relaxed);
    const std::int64_t r = _framesRead.load(std::memory_order_acquire);
    const bool fits = _ringSize >= (w - r) + count;
    // At most two contiguous runs of the ring: its end, then its start.
    const std::int64_t start = w & _ringMask;
    const int first = static_cast<int>(std::min<std::int64_t>(count, _ringSize - start));

    // Without mul/add, and with every channel pulled whole, the pass-through is
    // the source's own result handed on (consumers never write what they
    // pull), so the render only fills the ring: a recording tap reads no output.
    if (_mulAdd.isIdentity() && _source.isGenerator() && !source.isScalar &&
        source.pulled.channelCount >= _result.channelCount() && source.pulled.length >= count) {
        if (fits) {
            for (int j = 0; j < _result.channelCount(); ++j) {
                float* const ring = _ring.get() + static_cast<std::int64_t>(j) * _ringSize;
                queueOnly(source.pulled.channel(j), ring + start, first);
                if (first < count) queueOnly(source.pulled.channel(j) + first, ring, count - first);
            }
            _framesWritten.store(w + count, std::memory_order_release);
        } else if (!_stopped.load(std::memory_order_relaxed)) {
            _framesDropped.fetch_add(count, std::memory_order_relaxed);
        }
        return BlockResult{source.pulled.channels, _result.channelCount(), source.pulled.length};
    }

    for (int j = 0; j < _result.channelCount(); ++j) {
        double* const out = _result.channel(j);
        float* const ring = _ring.get() + static_cast<std::int64_t>(j) * _ringSize;
        const double* const pulled = source.pulledChannel(j);
        if (fits && pulled != nullptr && source.pulled.length >= count) {
            passAndQueue(pulled, out, ring + start, first);
            if (first < count) passAndQueue(pulled + first, out + first, ring, count - first);
            continue;
        }
        // Zeros past a short channel's end and for channels the source lacks.
        source.copyChannel(j, out);
        if (!fits) continue;
        platform::vec::convertToFloat(out, ring + start, first);
        if (first < count) platform::vec::convertToFloat(out + first, ring, count - first);
    }
    if (fits) {
        _framesWritten.store(w + count, std::memory_order_release);
    } else if (!_stopped.load(std::memory_order_relaxed)) {
        _framesDropped.fetch_add(count, std::memory_order_relaxed);
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace DiskOut
}  // namespace brellin
