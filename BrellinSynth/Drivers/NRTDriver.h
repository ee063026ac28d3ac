#pragma once
// Renders an engine into an audio file as fast as the processor allows. The
// whole render runs inside the driver's start(), that is inside the engine's
// start(), on the calling thread: block after block, optionally fed from an
// input file converted to the engine's rate, each block written to the output
// file. The duration is rounded up to whole blocks. The blocks render with
// denormals flushed, as on a device's render thread, and the calling thread
// gets its own floating-point modes back afterwards.
//
// The output is written to a temporary file beside the target and renamed
// over it once complete, so a failed render leaves whatever was at the target
// untouched. RF64 output streams through our own writer, whose errors reach
// the caller unchanged. The M4A encodings are refused before any file exists.
//
// Between blocks the driver drains the engine's release queues (the engine's
// own drain timer starts only after the render), and, when a trigger listener
// is attached, hands it the block's triggers before the next block renders.
#include "BrellinSynth/AudioFiles/AudioFileFormat.h"
#include "BrellinSynth/Engine/Core/AudioDriver.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace brellin {

class SynthesisEngine;
class TriggerContext;
class TriggerListener;

class NRTDriver final : public AudioDriver {
public:
    /// What a render of some duration amounts to, before any file is made.
    struct RenderPlan {
        std::int64_t blockCount = 0;
        /// blockCount x blockSize, saturating.
        std::int64_t frameTotal = 0;
        /// Sample bytes of the output (frames x channels x bytes per sample),
        /// saturating; what the WAV and AIFF cap is checked against.
        std::int64_t projectedBytes = 0;
    };

    /// Makes the context handed to trigger handlers during a render.
    using TriggerContextFactory =
        std::function<std::unique_ptr<TriggerContext>(const std::shared_ptr<SynthesisEngine>&)>;

    /// An offset that is negative or NaN is stored as 0 (no seek).
    NRTDriver(std::filesystem::path outputURL, double duration, AudioFileFormat format,
              std::optional<std::filesystem::path> inputURL = std::nullopt, double inputStartOffset = 0.0);
    /// Closes an input file that is still open.
    ~NRTDriver() override;
    NRTDriver(const NRTDriver&) = delete;
    NRTDriver& operator=(const NRTDriver&) = delete;

    /// The checks start() makes before it creates anything: the duration
    /// (invalidDuration), the encoding (unsupportedFormatOnPlatform) and the
    /// WAV/AIFF size cap (fileTooLargeForContainer). Throws NRTDriverError.
    static RenderPlan planRender(double duration, double sampleRate, int blockSize, int channels,
                                 AudioFileFormat format);

    /// Sizes every buffer for `engine` and opens the input file, if any, at
    /// its start offset. Throws NRTDriverError.
    void setup(SynthesisEngine& engine) override;
    /// Renders the whole job. Throws NRTDriverError, or RF64WriterError
    /// unchanged. Returns at once, making no file, when the engine is gone.
    void start() override;
    /// Nothing: the render is over when start() returns.
    void stop() override;
    /// Offline, control-rate values are computed on every sample.
    std::optional<int> suggestedControlBlockSize() const override { return 1; }

    const std::filesystem::path& outputURL() const { return _outputURL; }
    AudioFileFormat outputFormat() const { return _outputFormat; }
    double duration() const { return _duration; }
    const std::optional<std::filesystem::path>& inputURL() const { return _inputURL; }
    double inputStartOffset() const { return _inputStartOffset; }
    /// Channels taken from the input file: the smaller of the engine's inputs
    /// and the file's channels; 0 without an input file. Set by setup().
    int inputChannelCount() const { return _inputChannelCount; }
    /// The arrays handed to the engine each block: inputChannelCount of them.
    std::span<const std::span<const float>> inputArrays() const { return _inputArrays; }

    /// When set, the listener receives the engine's triggers after every
    /// block, its handlers running on the render thread. It must not be
    /// started: a started listener drains on its own queue, and two consumers
    /// of one ring is a programming error, stopped at start().
    const std::shared_ptr<TriggerListener>& triggerListener() const { return _triggerListener; }
    void setTriggerListener(std::shared_ptr<TriggerListener> listener) { _triggerListener = std::move(listener); }
    /// Without one, handlers get a message context for the engine.
    void setTriggerContextFactory(TriggerContextFactory factory) { _makeTriggerContext = std::move(factory); }

private:
    struct Input;

    std::span<const std::span<const float>> readInputBlock();
    void closeInput();

    std::filesystem::path _outputURL;
    AudioFileFormat _outputFormat;
    double _duration;
    std::optional<std::filesystem::path> _inputURL;
    double _inputStartOffset;
    std::weak_ptr<SynthesisEngine> _engine;
    std::vector<float> _writeBuffer;
    std::vector<std::span<const float>> _outputBuses;
    int _inputChannelCount = 0;
    std::vector<std::vector<float>> _inputStagingBuffers;
    std::vector<std::span<const float>> _inputArrays;
    std::unique_ptr<Input> _input;
    std::shared_ptr<TriggerListener> _triggerListener;
    TriggerContextFactory _makeTriggerContext;
};

}  // namespace brellin
