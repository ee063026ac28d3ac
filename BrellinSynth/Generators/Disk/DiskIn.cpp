/*
 * Streams a file through two half buffers shared by the render and one reader task. The
 * constructor opens the file and fills both halves on the calling thread, and make then starts the
 * reader. computeSamples plays the active half and, once it is spent, switches to the other and
 * queues the spent one; the reader loop takes its index, refills it and raises its ready flag.
 * That flag's release and acquire pair makes the samples and the end mark visible to the render.
 * The file is used by one thread at a time: the constructing thread, then the reader, then the
 * destructor after joining it.
 */
#include "BrellinSynth/Generators/Disk/DiskIn.h"

#include "BrellinSynth/Binding/EngineIdentity.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "Platform/AudioFile/ConvertingFileReader.h"
#include "Platform/Precondition.h"
#include "Platform/SerialQueue.h"
#include "Platform/WakeSignal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

namespace brellin {

namespace {

std::string diskInMessage(const char* what, int status, const std::filesystem::path& url) {
    return std::string("DiskIn: ") + what + " " + url.string() + " (" + platform::soundFileErrorText(status) +
           ", status " + std::to_string(status) + ")";
}

}  // namespace

DiskInError::DiskInError(Kind kind, int status, const std::string& message)
    : std::runtime_error(message), _kind(kind), _status(status) {}

DiskInError DiskInError::cannotOpenFile(int status, const std::filesystem::path& url) {
    return DiskInError(Kind::cannotOpenFile, status, diskInMessage("cannot open", status, url));
}
DiskInError DiskInError::cannotSetFormat(int status, const std::filesystem::path& url) {
    return DiskInError(Kind::cannotSetFormat, status, diskInMessage("cannot deliver the format of", status, url));
}

namespace DiskIn {
namespace {

constexpr std::int64_t maxChannelCount = 1073741823;
// The render does not signal the reader when it queues a half, so a spent half can wait about this
// long before its refill starts.
constexpr auto readerPollInterval = std::chrono::microseconds(500);
// Bounds the reads for one half, so a looping file that delivers no frames cannot keep the reader
// in fillHalf for ever.
constexpr int maxFillAttempts = 16;
constexpr double rateClampLow = 0.1;
constexpr double rateClampHigh = 4.0;

/// NaN falls to the low clamp.
double clampedRate(double rate) { return rate >= rateClampLow ? std::min(rate, rateClampHigh) : rateClampLow; }

// Runs inside the base class initialiser, so a bad count stops the program before it is narrowed
// to int.
std::int64_t checkedChannelCount(std::int64_t channelCount) {
    platform::precondition(channelCount >= 1 && channelCount <= maxChannelCount,
                           "DiskIn.Audio: channelCount must be 1 ... 1,073,741,823");
    return channelCount;
}

std::int64_t checkedBufferFrames(std::int64_t bufferFrames) {
    // A power of two has a single bit set, so clearing its lowest one leaves 0: 4096 & 4095 is 0,
    // while 6 & 5 is 4. The first test is needed because 0 would pass the second.
    platform::precondition(bufferFrames >= 1 && (bufferFrames & (bufferFrames - 1)) == 0,
                           "DiskIn.Audio: bufferFrames must be a power of two");
    return bufferFrames;
}

}  // namespace

// The done action is copied out first because the parameters are moved into the constructor. The
// reader starts only once the object is complete, and the probe is registered last, as it needs
// the shared pointer.
std::shared_ptr<Audio> Audio::make(Parameters parameters) {
    const DoneAction doneAction = parameters.doneAction;
    auto player = std::make_shared<Audio>(Passkey(), std::move(parameters));
    player->startReader();
    registerAutoFreeProbe(player, doneAction);
    return player;
}

// If opening the file throws, the destructor does not run; the queue is created last, so there is
// no reader to join at that point.
Audio::Audio(Passkey, Parameters parameters)
    : AudioGenerator(static_cast<int>(checkedChannelCount(parameters.channelCount))),
      _channelCount(parameters.channelCount),
      _bufferFrames(checkedBufferFrames(parameters.bufferFrames)),
      _loop(parameters.loop),
      _doneAction(parameters.doneAction),
      _rate(parameters.rate.resolved()),
      _rateIsConstant(_rate.isConstant()),
      _mulAdd(std::move(parameters.mul), std::move(parameters.add)),
      _file(std::make_unique<platform::ConvertingFileReader>()),
      _wake(std::make_shared<platform::WakeSignal>()) {
    openFile(parameters.url, parameters.sampleRate);
    // Samples in one half over all file channels. Two channels of 4096 frames give 8192, so both
    // halves take 16384 floats and the interleaved scratch buffer 8192.
    const auto halfSamples = static_cast<std::size_t>(_fileChannelCount * _bufferFrames);
    _halves = std::make_unique<float[]>(2 * halfSamples);
    _interleavedReadBuf = std::make_unique<float[]>(halfSamples);
    primeHalves();
    _queue = std::make_unique<platform::SerialQueue>(std::string(engineReverseDNSPrefix) + ".diskin");
}

void Audio::openFile(const std::filesystem::path& url, double sampleRate) {
    using Failure = platform::ConvertingFileReader::OpenFailure;
    const platform::ConvertingFileReader::OpenResult opened =
        _file->open(url, static_cast<int>(std::min<std::int64_t>(_channelCount, 1 << 30)), sampleRate, _bufferFrames);
    // A failed open is told apart first; whatever else went wrong is reported as a format failure.
    if (opened.failure == Failure::cannotOpen) throw DiskInError::cannotOpenFile(opened.status, url);
    if (!opened) throw DiskInError::cannotSetFormat(opened.status, url);
    _fileChannelCount = _file->channels();
    std::int64_t bytes = 0;
    // One interleaved frame of 4-byte floats must have a byte size that fits a 32-bit signed
    // integer.
    platform::precondition(!__builtin_mul_overflow(_fileChannelCount, std::int64_t{4}, &bytes) && bytes <= INT32_MAX,
                           "DiskIn.Audio: too many channels");
}

// The stop flag is set before the signal so that the woken reader finds it and leaves its loop.
// Joining without it would wait for ever, as the reader's task does not end by itself.
Audio::~Audio() {
    _stopped.store(true, std::memory_order_release);
    _wake->signal();
    // Joins the reader: a fill in progress ends before the file is closed.
    _queue.reset();
    _file->close();
}

// Half 0 must be filled first, because the file is read in sequence and playback begins with half
// 0.
void Audio::primeHalves() {
    publishHalf(0, fillHalf(0));
    publishHalf(1, fillHalf(1));
}

// Marks the end before raising the ready flag, so a render that sees the flag also sees the mark.
// The exchange succeeds only while no end is set: if the file ends in half 0, the empty fill of
// half 1 that follows must not move the mark there.
void Audio::publishHalf(int h, std::int64_t filled) {
    std::int64_t noEnd = -1;
    if (filled < _bufferFrames && !_loop) _endHalf.compare_exchange_strong(noEnd, h, std::memory_order_relaxed);
    _halfReady[h].store(true, std::memory_order_release);
}

// Queues one long-running task that occupies the serial queue until _stopped is set, by the
// destructor or by the render at the end of playback.
void Audio::startReader() {
    // The player outlives the item: its destructor joins the reader before
    // anything the item reads is gone, so the item needs no reference of its own.
    _queue->async([this, wake = _wake] {
        while (!_stopped.load(std::memory_order_acquire)) {
            if (!_readerPaused.load(std::memory_order_acquire)) {
                if (const std::optional<std::int64_t> h = _refillQueue.dequeue()) {
                    const int index = static_cast<int>(*h);
                    _halfReady[index].store(false, std::memory_order_relaxed);
                    publishHalf(index, fillHalf(index));
                    // Counted only after the half is published, so a pending count of 0 means that
                    // the refilled halves are ready to play.
                    _refillsDone.fetch_add(1, std::memory_order_release);
                    // Looks for another spent half at once and waits only when the queue is empty
                    // or the reader is paused.
                    continue;
                }
            }
            // A wait rather than a sleep, so a stop need not sit out the interval.
            wake->waitFor(readerPollInterval);
        }
    });
}

// Indices queued so far minus refills completed, which also counts a half being filled right now.
// A stopped reader may leave indices in the queue, hence the early 0.
std::int64_t Audio::refillsPendingForTesting() const {
    if (_stopped.load(std::memory_order_acquire)) return 0;
    return _refillQueue.writeIndex() - _refillsDone.load(std::memory_order_acquire);
}

void Audio::noteReadError(int status) {
    _lastReadStatus.store(status, std::memory_order_relaxed);
    _readErrors.fetch_add(1, std::memory_order_relaxed);
}

std::int64_t Audio::fillHalf(int h) {
    // Clearing the whole half first means that each early return below leaves silence behind the
    // filled frames instead of old audio.
    for (std::int64_t c = 0; c < _fileChannelCount; ++c) std::fill_n(half(h, c), _bufferFrames, 0.0f);
    // Once a file that does not loop has ended, later fills give an empty half without reading
    // again.
    if (_atEOF && !_loop) return 0;
    const std::int64_t channels = _fileChannelCount;
    std::int64_t filled = 0;
    for (int attempt = 0; attempt < maxFillAttempts && filled < _bufferFrames; ++attempt) {
        if (!_file->isOpen()) return filled;
        const std::int64_t ask = _bufferFrames - filled;
        platform::ConvertingFileReader::ReadResult got;
        int failing = _failReads.load(std::memory_order_acquire);
        // A failed exchange reloads the count, so the loop ends either at 0 or with exactly one
        // failure taken. A positive value afterwards means that this read is the one to fail.
        while (failing > 0 && !_failReads.compare_exchange_weak(failing, failing - 1, std::memory_order_acq_rel)) {
        }
        if (failing > 0) {
            got.status = platform::soundFileSystemError;
        } else if (channels == 1) {
            // Mono needs no reordering and is read straight into the half, behind the frames
            // already there.
            got = _file->read(half(h, 0) + filled, ask);
        } else {
            got = _file->read(_interleavedReadBuf.get(), ask);
            for (std::int64_t c = 0; c < channels; ++c) {
                float* const out = half(h, c) + filled;
                // Spreads the interleaved frames over the planar channels: with 2 channels, frame
                // 3 of channel 1 comes from index 3 * 2 + 1 = 7.
                for (std::int64_t m = 0; m < got.frames; ++m) out[m] = _interleavedReadBuf[m * channels + c];
            }
        }
        filled += got.frames;
        if (got.status != 0) {
            // The rest of the half stays silent; without loop it becomes the end half.
            noteReadError(got.status);
            return filled;
        }
        // Fewer frames than asked for, with no error, is taken as the end of the file. When
        // looping, the next attempt asks for the remainder: if 1000 of 4096 frames arrive, 3096
        // more are read from the start and join on directly.
        if (got.frames < ask) {
            if (_loop) {
                const int status = _file->rewind();
                if (status == 0) continue;
                noteReadError(status);
            }
            _atEOF = true;
            return filled;
        }
    }
    return filled;
}

void Audio::silenceFrom(int from, int count) {
    for (int c = 0; c < _result.channelCount(); ++c) std::fill(_result.channel(c) + from, _result.channel(c) + count, 0.0);
}

// Runs on the render side and neither blocks nor touches the file. Each turn of the main loop
// first makes sure that the position lies inside the active half, then writes samples until the
// half or the block runs out.
BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (_isDone || count == 0) {
        silenceFrom(0, count);
        return finish(graph, count, _mulAdd);
    }

    // A constant rate is one value for the block; anything else is read sample by sample.
    const double* rates = nullptr;
    int rateLength = 0;
    double constantRate = 0.0;
    if (_rateIsConstant) {
        constantRate = clampedRate(_rate.constantValue());
    } else {
        const BlockResult pulled = _rate.calculatedSamples(graph, count);
        if (pulled.channelCount > 0) {
            rates = pulled.channel(0);
            rateLength = pulled.length;
        } else {
            constantRate = rateClampLow;  // a rate with no channel reads as 0
        }
    }

    const std::int64_t frames = _bufferFrames;
    const auto fileChannels = static_cast<int>(_fileChannelCount);
    // Output channels the file does not have are cleared once here, because the loops below write
    // only the file's channels.
    for (int c = fileChannels; c < _result.channelCount(); ++c) std::fill_n(_result.channel(c), count, 0.0);

    int i = 0;
    while (i < count) {
        // Switch halves while the active one is used up.
        while (_readPos >= static_cast<double>(frames)) {
            const int m = _activeHalf;
            // Tested before readiness, because nothing after the end half should be played even if
            // the other half is ready.
            if (_endHalf.load(std::memory_order_relaxed) == m) {
                _isDone = true;
                // Lets the reader leave its loop now, without waiting for the player to be
                // destroyed.
                _stopped.store(true, std::memory_order_release);
                if (_doneAction == DoneAction::freeNode) _needsFree.store(true, std::memory_order_release);
                silenceFrom(i, count);
                return finish(graph, count, _mulAdd);
            }
            // Position and active half are left untouched here, which is what lets the next block
            // resume at the same frame. Samples already written before i are kept.
            if (!_halfReady[1 - m].load(std::memory_order_acquire)) {
                // Silence to the end of the block; the next one tries again from here.
                _underruns.fetch_add(1, std::memory_order_relaxed);
                silenceFrom(i, count);
                return finish(graph, count, _mulAdd);
            }
            // Subtracting instead of zeroing keeps the overshoot: with 4096 frames, position
            // 4097.5 becomes 1.5 in the next half.
            _readPos -= static_cast<double>(frames);
            _activeHalf = 1 - m;
            // Must be cleared before the index is queued. Cleared afterwards, it could wipe out
            // the flag of a refill the reader had already finished, and left set, it would let the
            // old samples be played again.
            _halfReady[m].store(false, std::memory_order_relaxed);
            // At most two indices ever wait, so the push always succeeds.
            _refillQueue.enqueue(static_cast<std::int64_t>(m));
        }

        const float* const halfBase = half(_activeHalf, 0);
        const double start = _readPos;
        if (rates == nullptr && constantRate == 1.0 && start == std::floor(start)) {
            // One frame per sample from a whole frame: every fraction is 0, so
            // the frames are copied out as they are.
            const auto from = static_cast<std::int64_t>(start);
            // Copies up to the end of the block or of the half, whichever is nearer. From frame
            // 4000 of 4096 with 512 samples wanted, n is 96, and the remaining 416 come from the
            // next half after the switch.
            const int n = static_cast<int>(std::min<std::int64_t>(count - i, frames - from));
            for (int c = 0; c < fileChannels; ++c) {
                const float* const samples = halfBase + static_cast<std::int64_t>(c) * frames + from;
                double* const out = _result.channel(c) + i;
                for (int j = 0; j < n; ++j) out[j] = static_cast<double>(samples[j]);
            }
            _readPos = start + n;
            i += n;
            continue;
        }
        // The two-point read, held inside the half, until it is used up or the
        // block ends; stereo and a constant rate get loops of their own.
        double pos = start;
        // Rate for one sample. Indices past the end of a short rate block read as 0, which the
        // clamp raises to 0.1, so the position always advances.
        const auto step = [&](int at) { return rates == nullptr ? constantRate : clampedRate(at < rateLength ? rates[at] : 0.0); };
        // This loop stops on the same conditions as the general one below, which therefore has
        // nothing left to do after it.
        if (fileChannels == 2 && rates == nullptr) {
            double* const left = _result.channel(0);
            double* const right = _result.channel(1);
            const float* const s0 = halfBase;
            const float* const s1 = halfBase + frames;
            while (i < count && pos < static_cast<double>(frames)) {
                const auto k = static_cast<std::int64_t>(pos);
                // The second point is limited to the last frame of this half, so the read never
                // runs into the next channel's samples or past the buffer. At 4095.5 of 4096 both
                // points are frame 4095.
                const std::int64_t k2 = std::min(k + 1, frames - 1);
                // Distance past the whole frame, used as the blend weight: position 10.25 gives
                // 0.25, a quarter of the way from frame 10 to frame 11.
                const double f = pos - static_cast<double>(k);
                const double a0 = s0[k];
                const double a1 = s1[k];
                left[i] = a0 + (static_cast<double>(s0[k2]) - a0) * f;
                right[i] = a1 + (static_cast<double>(s1[k2]) - a1) * f;
                pos += constantRate;
                ++i;
            }
        }
        while (i < count && pos < static_cast<double>(frames)) {
            const auto k = static_cast<std::int64_t>(pos);
            const std::int64_t k2 = std::min(k + 1, frames - 1);
            const double f = pos - static_cast<double>(k);
            for (int c = 0; c < fileChannels; ++c) {
                const float* const samples = halfBase + static_cast<std::int64_t>(c) * frames;
                const double a = samples[k];
                const double b = samples[k2];
                _result.channel(c)[i] = a + (b - a) * f;
            }
            // The rate at sample i moves the position for sample i + 1, so it must be read before
            // i is incremented.
            pos += step(i);
            ++i;
        }
        // May be at or beyond the end of the half; the switch at the top of the loop deals with
        // that, in this block or the next.
        _readPos = pos;
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace DiskIn
}  // namespace brellin
