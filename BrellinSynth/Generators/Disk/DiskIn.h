#pragma once
// Plays an audio file of any length from disk without loading it: two
// alternating halves of 32-bit floats, the render playing one with linear
// interpolation at a variable rate while a reader on a private serial queue
// refills the other. The render never touches the file: it hands a spent half
// to the reader through a lock-free queue and finds a refilled one through its
// ready flag. A half not ready in time gives silence for the rest of the block
// (counted), and playback resumes from the same frame once it is.
//
//   auto player = DiskIn::Audio::make({.url = "take.flac", .channelCount = 2, .loop = true,
//                                      .sampleRate = engine.sampleRate()});
//
// The file arrives at the engine's rate whatever its own (converted on the
// reader), as its first `channelCount` channels; output channels beyond the
// file's stay silent. Without `loop` the player ends once the half in which
// the file ended is played out, and then applies its DoneAction.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/DoneAction.h"
#include "BrellinSynth/Graph/DoneActionWatchable.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "BrellinSynth/Queues/SPSCQueue.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace platform {
class ConvertingFileReader;
class SerialQueue;
class WakeSignal;
}  // namespace platform

namespace brellin {

/// Why a player could not start; the message names the file.
class DiskInError : public std::runtime_error {
public:
    enum class Kind { cannotOpenFile, cannotSetFormat };

    /// `status`: the file service's code (libsndfile's, or the reader's own refusal).
    static DiskInError cannotOpenFile(int status, const std::filesystem::path& url);
    static DiskInError cannotSetFormat(int status, const std::filesystem::path& url);

    Kind kind() const { return _kind; }
    int status() const { return _status; }

private:
    DiskInError(Kind kind, int status, const std::string& message);

    Kind _kind;
    int _status = 0;
};

namespace DiskIn {

struct Parameters {
    /// WAV, AIFF, CAF, FLAC or whatever else libsndfile decodes.
    std::filesystem::path url;
    /// Output channels, at least 1: the file's first channels, silence beyond them.
    std::int64_t channelCount = 1;
    /// Frames of the file per output sample (1 = its own speed at the engine's
    /// rate), read sample by sample, held to 0.1 ... 4 (NaN plays at 0.1).
    ValidGeneratorInput rate = 1.0;
    /// Play the file again from its start, without a gap; the player then never ends.
    bool loop = false;
    /// Applied when a file that does not loop has played out; `nothing` and
    /// `loop` both only end playback.
    DoneAction doneAction = DoneAction::nothing;
    /// Frames per half, a power of two. A half serves at most once per block
    /// before it is refilled, so playing without underruns needs at least
    /// 4 x the block size (the top rate): 4096 covers 1024-frame blocks.
    std::int64_t bufferFrames = 4096;
    /// The rate the file is delivered at: the engine's.
    double sampleRate = 48000.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Audio final : public AudioGenerator, public DoneActionWatchable {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    /// Opens the file, fills both halves on the calling thread, starts the
    /// reader and, with DoneAction::freeNode, becomes the autofree probe of
    /// the synthesizer being built. Throws DiskInError (no reader is left
    /// behind). A channelCount below 1 or a bufferFrames that is not a power
    /// of two stops the program.
    static std::shared_ptr<Audio> make(Parameters parameters);
    Audio(Passkey, Parameters parameters);
    /// Stops the reader, waits for the fill in progress and only then closes
    /// the file. Never on the render thread (players leave through the kill queue).
    ~Audio() override;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    int outputChannelCount() const override { return static_cast<int>(_channelCount); }
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// Raised when playback ended with DoneAction::freeNode; read by the autofree worker.
    bool isDone() const override { return _needsFree.load(std::memory_order_acquire); }
    /// Playback has ended (any done action); render side, and for tests.
    bool hasEnded() const { return _isDone; }

    std::int64_t channelCount() const { return _channelCount; }
    std::int64_t bufferFrames() const { return _bufferFrames; }
    bool loops() const { return _loop; }

    // ---- Control-side reports --------------------------------------------------

    /// Blocks that went silent because the next half was not ready.
    std::int64_t underrunCount() const { return _underruns.load(std::memory_order_relaxed); }
    /// Fills the file service failed (a read, or a rewind of a looping file).
    /// Without loop such a fill ends playback as the file's end would.
    std::int64_t readErrorCount() const { return _readErrors.load(std::memory_order_relaxed); }
    /// The status of the last failure (libsndfile's code), or 0.
    int lastReadStatus() const { return _lastReadStatus.load(std::memory_order_relaxed); }

    // ---- Test seams ------------------------------------------------------------

    /// While paused the reader fills nothing.
    void setReaderPausedForTesting(bool paused) { _readerPaused.store(paused, std::memory_order_release); }
    /// The next `count` file reads fail as the file service would fail them.
    void failNextReadsForTesting(int count) { _failReads.store(count, std::memory_order_release); }
    /// Halves handed to the reader and not yet refilled; 0 once the reader has stopped.
    std::int64_t refillsPendingForTesting() const;

private:
    void openFile(const std::filesystem::path& url, double sampleRate);
    void primeHalves();
    void startReader();
    /// Fills half `h` from the file: the frames filled, the rest of the half zeros.
    std::int64_t fillHalf(int h);
    /// After a fill: marks the end half (without loop) and publishes the half.
    void publishHalf(int h, std::int64_t filled);
    void noteReadError(int status);
    /// Zeros from sample `from` on, in every output channel.
    void silenceFrom(int from, int count);
    float* half(int h, std::int64_t channel) const {
        return _halves.get() + (static_cast<std::int64_t>(h) * _fileChannelCount + channel) * _bufferFrames;
    }

    const std::int64_t _channelCount;
    const std::int64_t _bufferFrames;
    const bool _loop;
    const DoneAction _doneAction;
    ValidGeneratorInput _rate;
    bool _rateIsConstant;
    MulAddSpec _mulAdd;
    std::int64_t _fileChannelCount = 0;
    // Both halves, planar: half h, channel c at (h * fileChannels + c) * bufferFrames.
    std::unique_ptr<float[]> _halves;
    std::unique_ptr<float[]> _interleavedReadBuf;

    // Render side.
    int _activeHalf = 0;
    double _readPos = 0.0;
    bool _isDone = false;

    // Shared between the render and the reader.
    std::atomic<bool> _halfReady[2] = {false, false};
    std::atomic<std::int64_t> _endHalf{-1};
    std::atomic<bool> _needsFree{false};
    std::atomic<bool> _stopped{false};
    SPSCQueue<std::int64_t> _refillQueue{4};
    std::atomic<std::int64_t> _refillsDone{0};

    // Reader side (and the constructing thread before the reader starts).
    std::unique_ptr<platform::ConvertingFileReader> _file;
    bool _atEOF = false;

    std::atomic<std::int64_t> _underruns{0};
    std::atomic<std::int64_t> _readErrors{0};
    std::atomic<int> _lastReadStatus{0};
    std::atomic<bool> _readerPaused{false};
    std::atomic<int> _failReads{0};

    // Wakes the reader early when it is told to stop.
    std::shared_ptr<platform::WakeSignal> _wake;
    std::unique_ptr<platform::SerialQueue> _queue;
};

}  // namespace DiskIn
}  // namespace brellin
