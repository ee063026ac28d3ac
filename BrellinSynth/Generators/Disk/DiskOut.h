#pragma once
// Streams a multichannel signal into an audio file while passing it through.
// The render copies each block into a lock-free ring of 32-bit floats and
// touches nothing else; a writer on a private serial queue drains the ring into
// the file every 0.5 ms. A block that finds no room in the ring is left out of
// the file whole (and counted), so a slow disk shows as a gap in the file,
// never as a stall of the audio thread.
//
// A recorder acts by side effect, so it exists only through make(), which
// registers it as a root of the synthesizer being built.
#include "BrellinSynth/AudioFiles/AudioFileFormat.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace platform {
class SerialQueue;
class SoundFileWriter;
class WakeSignal;
}  // namespace platform

namespace brellin {

class RF64Writer;

/// Why a recorder could not start. RF64 files report RF64WriterError instead.
class DiskOutError : public std::runtime_error {
public:
    enum class Kind { cannotCreateFile, cannotSetFormat, compressedFormatNotSupported, unsupportedFormatOnPlatform };

    /// `status`: the file service's code; 0 when it gave no handle.
    static DiskOutError cannotCreateFile(int status);
    static DiskOutError cannotSetFormat(int status);
    static DiskOutError compressedFormatNotSupported(AudioFileFormat format);
    static DiskOutError unsupportedFormatOnPlatform(AudioFileFormat format);

    Kind kind() const { return _kind; }
    int status() const { return _status; }
    AudioFileFormat format() const { return _format; }

private:
    DiskOutError(Kind kind, int status, AudioFileFormat format);

    Kind _kind;
    int _status = 0;
    AudioFileFormat _format = AudioFileFormat::wavFloat32;
};

namespace DiskOut {

struct Parameters {
    /// Recorded before mul/add; channel j of the source goes to channel j.
    ValidGeneratorInput source;
    std::int64_t channelCount = 1;
    std::filesystem::path url;
    AudioFileFormat format = AudioFileFormat::wavFloat32;
    /// Ring length in frames, a power of two.
    std::int64_t ringFrames = 8192;
    /// The rate of the samples handed over, written into the file.
    double sampleRate = 48000.0;
    /// Applied to the pass-through output only.
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Audio final : public AudioGenerator {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    /// Opens (replacing) the file, starts the writer and registers the
    /// recorder as a root of the graph being built. Throws DiskOutError, or
    /// RF64WriterError unchanged for the RF64 formats; a compressed format is
    /// refused before any file is made. channelCount below 1 or above
    /// 1,073,741,823, or a ring that is not a power of two, stops the program.
    static std::shared_ptr<Audio> make(Parameters parameters);
    Audio(Passkey, Parameters parameters);
    /// Without close(): stops the writer, makes one last drain of the ring and
    /// closes the file, so nothing in the ring is lost. Never on the render thread.
    ~Audio() override;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    /// Ends the recording: every frame in the ring when it is called is in the
    /// file when it returns. Control thread only; a second call does nothing.
    /// The render passes its source through afterwards; nothing reaches the file.
    void close();

    /// Sticky: some chunk, or the file's finalisation, failed.
    bool writeError() const { return _writeError.load(std::memory_order_acquire); }
    /// Sticky: the file reached its container's size cap; later frames are dropped.
    bool fileTooLarge() const { return _fileTooLarge.load(std::memory_order_acquire); }
    /// Frames left out of the file because the ring was full while recording.
    std::int64_t droppedFrames() const { return _framesDropped.load(std::memory_order_relaxed); }

    std::int64_t channelCount() const { return _channelCount; }
    std::int64_t ringFrames() const { return _ringSize; }
    AudioFileFormat format() const { return _format; }

    int outputChannelCount() const override { return static_cast<int>(_channelCount); }
    /// Passes the source through (with mul/add) and queues it for the file.
    /// Without mul/add, a source pulled whole is handed on as its own result.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    // ---- Test seams ------------------------------------------------------------

    /// While paused the writer drains nothing (the last drain after close() still runs).
    void setWriterPausedForTesting(bool paused) { _writerPaused.store(paused, std::memory_order_release); }
    /// The next `count` chunk writes fail as the file service would fail them.
    void failNextWritesForTesting(int count) { _failWrites.store(count, std::memory_order_release); }
    /// Frames the file already holds, as far as the size cap is concerned.
    void presetFramesWrittenForTesting(std::int64_t frames) {
        _cumulativeFramesWritten.store(frames, std::memory_order_relaxed);
    }
    /// While the writer is paused: empties the ring as a drain would, writing nothing.
    void discardRingForTesting() {
        _framesRead.store(_framesWritten.load(std::memory_order_acquire), std::memory_order_release);
    }
    /// Frames the writer has taken out of the ring.
    std::int64_t framesDrainedForTesting() const { return _framesRead.load(std::memory_order_acquire); }
    /// Frames the render has put in the ring that the writer has not taken out
    /// yet; 0 means the ring was empty at some moment during the call.
    std::int64_t framesPendingForTesting() const {
        // The read position first: it only moves towards the write position.
        const std::int64_t read = _framesRead.load(std::memory_order_acquire);
        return _framesWritten.load(std::memory_order_acquire) - read;
    }
    /// Raises the size-cap flag as a file reaching its container's cap would.
    void raiseFileTooLargeForTesting() { _fileTooLarge.store(true, std::memory_order_release); }

private:
    void openFile(const std::filesystem::path& url, double sampleRate);
    void startWriter();
    /// One drain of everything pending: on the writer, or at teardown once
    /// the writer has ended.
    void drainRing();
    bool writeChunk(const float* interleaved, std::int64_t frames);
    void closeFiles(bool reportErrors);

    const std::int64_t _channelCount;
    ValidGeneratorInput _source;
    std::unique_ptr<float[]> _ring;
    const std::int64_t _ringSize;
    const std::int64_t _ringMask;
    std::atomic<std::int64_t> _framesWritten{0};
    std::atomic<std::int64_t> _framesRead{0};
    std::atomic<std::int64_t> _framesDropped{0};
    std::unique_ptr<float[]> _interleaved;
    std::atomic<std::int64_t> _cumulativeFramesWritten{0};
    MulAddSpec _mulAdd;
    std::unique_ptr<platform::SoundFileWriter> _soundFile;
    std::unique_ptr<RF64Writer> _rf64Writer;
    const AudioFileFormat _format;
    // Wakes the writer early when it is told to stop.
    std::shared_ptr<platform::WakeSignal> _wake;
    std::unique_ptr<platform::SerialQueue> _queue;
    std::atomic<bool> _stopped{false};
    std::atomic<bool> _writeError{false};
    std::atomic<bool> _fileTooLarge{false};
    std::atomic<bool> _writerPaused{false};
    std::atomic<int> _failWrites{0};
};

}  // namespace DiskOut
}  // namespace brellin
