#include "BrellinSynth/Drivers/NRTDriver.h"

#include "BrellinSynth/AudioFiles/RF64Writer.h"
#include "BrellinSynth/Drivers/Interleave.h"
#include "BrellinSynth/Drivers/NRTDriverError.h"
#include "BrellinSynth/Engine/Core/BrellinMessageContext.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Core/TriggerListener.h"
#include "Platform/AudioFile/SoundFile.h"
#include "Platform/AudioFile/ConvertingFileReader.h"
#include "Platform/FlushToZero.h"
#include "Platform/Precondition.h"
#include "Platform/TemporaryFileBeside.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace brellin {
namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
// 2^63: the first double that no longer fits a signed 64-bit integer.
constexpr double int64Limit = 9223372036854775808.0;

std::int64_t saturatingProduct(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return int64Max;
    return product;
}

/// Sample bytes in the output file; the M4A encodings never get this far.
int bytesPerSample(AudioFileFormat format) {
    switch (format) {
        case AudioFileFormat::wavInt16: return 2;
        case AudioFileFormat::wavInt24:
        case AudioFileFormat::rf64Int24: return 3;
        default: return 4;
    }
}

/// The containers whose 32-bit sizes cap the sample data.
bool isSizeCapped(AudioFileFormat format) {
    switch (format) {
        case AudioFileFormat::wavFloat32:
        case AudioFileFormat::wavInt16:
        case AudioFileFormat::wavInt24:
        case AudioFileFormat::aiffFloat32: return true;
        default: return false;
    }
}

}  // namespace

// --- Output -------------------------------------------------------------------

namespace {

class Output {
public:
    virtual ~Output() = default;
    /// Appends `frames` interleaved frames (the block may be changed in place).
    virtual void write(float* interleaved, std::int64_t frames) = 0;
    /// Completes the file; only then is the render's file in place.
    virtual void finish() = 0;
};

/// Streams through our own RF64 writer into a file beside the target, renamed
/// over it only when complete, like every other render: a render that fails
/// part-way must not have replaced the earlier file with a truncated one.
class RF64Output final : public Output {
public:
    RF64Output(const std::filesystem::path& target, AudioFileFormat format, double sampleRate, int channels)
        : _temporary(target) {
        // The header's rate, block align and byte rate are narrow fields the
        // writer insists on as preconditions; an engine can run at rates and
        // widths they cannot hold, which is a refusal, not the end of the program.
        if (!RF64Writer::canDescribe(format, sampleRate, channels))
            throw NRTDriverError::cannotCreateFile(platform::soundFileUnsupportedEncoding);
        try {
            _writer.emplace(_temporary.path(), format, sampleRate, channels);
        } catch (const RF64WriterError& error) {
            // The caller named the target, not our temporary file.
            if (error.kind() == RF64WriterError::Kind::cannotCreateFile) throw RF64WriterError::cannotCreateFile(target);
            throw;
        }
    }
    void write(float* interleaved, std::int64_t frames) override {
        _writer->writeFloat32Interleaved(interleaved, frames);
    }
    // A writer left unclosed by a failure closes itself, ignoring its own
    // error in favour of the one already on its way, before its temporary
    // file goes.
    void finish() override {
        _writer->close();
        if (const int error = _temporary.putInPlace(); error != 0) throw NRTDriverError::writeFailed(error);
    }

private:
    platform::TemporaryFileBeside _temporary;
    std::optional<RF64Writer> _writer;
};

/// Writes beside the target and renames over it only when complete: a failed
/// render keeps what was at the target and leaves no partial file behind.
class WholeFileOutput final : public Output {
public:
    WholeFileOutput(std::filesystem::path target, AudioFileFormat format, double sampleRate, int channels)
        : _target(std::move(target)),
          _channels(channels),
          _integer(soundFileLayout(format).encoding != platform::SoundFileEncoding::float32),
          _temporary(_target) {
        const auto [container, encoding] = soundFileLayout(format);
        // On any failure the writer closes, then the temporary file goes, as
        // the members are destroyed.
        if (const int status = _writer.create(_temporary.path(), container, encoding, channels, sampleRate);
            status != 0)
            throw NRTDriverError::cannotCreateFile(status);
        if (const int status = applyEncoderSettings(_writer, format); status != 0)
            throw NRTDriverError::cannotSetFormat(status);
    }

    void write(float* interleaved, std::int64_t frames) override {
        // NaN has no integer value: converting it is undefined, so it is
        // written as silence, as the RF64 writer does.
        if (_integer) {
            const std::int64_t samples = frames * _channels;
            for (std::int64_t i = 0; i < samples; ++i)
                if (std::isnan(interleaved[i])) interleaved[i] = 0.0f;
        }
        if (const int status = _writer.write(interleaved, frames); status != 0)
            throw NRTDriverError::writeFailed(status);
    }

    void finish() override {
        if (const int status = _writer.close(); status != 0) throw NRTDriverError::writeFailed(status);
        if (const int error = _temporary.putInPlace(); error != 0) throw NRTDriverError::writeFailed(error);
    }

private:

    std::filesystem::path _target;
    int _channels;
    bool _integer;
    platform::TemporaryFileBeside _temporary;
    platform::SoundFileWriter _writer;
};

}  // namespace

// --- Input --------------------------------------------------------------------

/// The open input file, read one engine block at a time: the file's first
/// `channels` channels, converted to the engine's rate when the file's differs.
struct NRTDriver::Input {
    platform::ConvertingFileReader file;
    int blockSize = 0;
    std::vector<float> block;  // one engine block, `channels` interleaved

    /// Fills `block` with up to blockSize frames; fewer only once the input
    /// (and the converter's tail) is exhausted.
    std::int64_t fill() {
        const platform::ConvertingFileReader::ReadResult result = file.read(block.data(), blockSize);
        if (result.status != 0) throw NRTDriverError::inputReadFailed(result.status);
        return result.frames;
    }
};

// --- Driver -------------------------------------------------------------------

NRTDriver::NRTDriver(std::filesystem::path outputURL, double duration, AudioFileFormat format,
                     std::optional<std::filesystem::path> inputURL, double inputStartOffset)
    : _outputURL(std::move(outputURL)),
      _outputFormat(format),
      _duration(duration),
      _inputURL(std::move(inputURL)),
      _inputStartOffset(std::isnan(inputStartOffset) || inputStartOffset < 0 ? 0.0 : inputStartOffset) {}

NRTDriver::~NRTDriver() = default;

NRTDriver::RenderPlan NRTDriver::planRender(double duration, double sampleRate, int blockSize, int channels,
                                            AudioFileFormat format) {
    platform::precondition(blockSize > 0 && channels >= 0,
                           "NRTDriver: the block size must be above 0 and the channel count not negative");
    if (!std::isfinite(duration) || duration < 0) throw NRTDriverError::invalidDuration(duration);
    const double blocks = std::ceil(duration * sampleRate / blockSize);
    // Also refuses a NaN count (an infinite rate times zero seconds).
    if (!(blocks < int64Limit)) throw NRTDriverError::invalidDuration(duration);
    if (!isWritableOnPlatform(format)) throw NRTDriverError::unsupportedFormatOnPlatform(format);

    RenderPlan plan;
    plan.blockCount = static_cast<std::int64_t>(blocks);
    plan.frameTotal = saturatingProduct(plan.blockCount, blockSize);
    plan.projectedBytes = saturatingProduct(saturatingProduct(plan.frameTotal, channels), bytesPerSample(format));
    if (isSizeCapped(format) && plan.projectedBytes > containerByteCap)
        throw NRTDriverError::fileTooLargeForContainer(plan.projectedBytes, containerByteCap);
    return plan;
}

void NRTDriver::setup(SynthesisEngine& engine) {
    platform::precondition(engine.hasBusStorage(), "NRTDriver: set up before the engine allocated its buses");
    _engine = engine.weak_from_this();
    const int blockSize = engine.blockSize();
    const int outputs = engine.numOutputChannels();
    _writeBuffer.assign(static_cast<std::size_t>(blockSize) * static_cast<std::size_t>(outputs), 0.0f);
    _outputBuses.clear();
    for (int c = 0; c < outputs; ++c)
        _outputBuses.emplace_back(engine.audioBus(c), static_cast<std::size_t>(blockSize));

    closeInput();
    _inputChannelCount = 0;
    _inputStagingBuffers.clear();
    _inputArrays.clear();
    if (!_inputURL) return;

    auto input = std::make_unique<Input>();
    const double engineRate = engine.sampleRate();
    const platform::ConvertingFileReader::OpenResult opened =
        input->file.open(*_inputURL, engine.numInputChannels(), engineRate, blockSize);
    if (opened.failure == platform::ConvertingFileReader::OpenFailure::cannotOpen)
        throw NRTDriverError::cannotOpenInputFile(opened.status);
    if (opened.failure == platform::ConvertingFileReader::OpenFailure::unusableFormat)
        throw NRTDriverError::cannotQueryInputFormat(NRTDriverError::refusedStatus);
    if (!opened) throw NRTDriverError::cannotSetInputClientFormat(NRTDriverError::refusedStatus);
    const platform::SoundFileInfo& info = input->file.info();
    const int channels = input->file.channels();
    input->blockSize = blockSize;

    if (_inputStartOffset > 0) {
        // The offset counts frames at the engine's rate, as the engine hears
        // the file; the file is sought to the matching frame at its own rate.
        const double clientFrame = std::trunc(_inputStartOffset * engineRate);
        if (!(clientFrame < int64Limit)) throw NRTDriverError::cannotSeekInputFile(NRTDriverError::refusedStatus);
        long double fileFrame = static_cast<long double>(clientFrame);
        if (input->file.converts())
            fileFrame = std::trunc(fileFrame * static_cast<long double>(info.sampleRate) /
                                   static_cast<long double>(engineRate));
        if (!(fileFrame < static_cast<long double>(int64Limit)))
            throw NRTDriverError::cannotSeekInputFile(NRTDriverError::refusedStatus);
        if (const int status = input->file.seek(static_cast<std::int64_t>(fileFrame)); status != 0)
            throw NRTDriverError::cannotSeekInputFile(status);
    }

    input->block.assign(static_cast<std::size_t>(channels) * static_cast<std::size_t>(blockSize), 0.0f);
    _inputStagingBuffers.assign(static_cast<std::size_t>(channels),
                                std::vector<float>(static_cast<std::size_t>(blockSize), 0.0f));
    for (const auto& staging : _inputStagingBuffers) _inputArrays.emplace_back(staging);
    _inputChannelCount = channels;
    _input = std::move(input);
}

void NRTDriver::start() {
    std::shared_ptr<SynthesisEngine> engine = _engine.lock();
    if (!engine) return;
    // Every way out of a render closes the input; the next start reopens it.
    struct InputCloser {
        NRTDriver& driver;
        ~InputCloser() { driver.closeInput(); }
    } closer{*this};

    const int blockSize = engine->blockSize();
    const int outputs = engine->numOutputChannels();
    const double sampleRate = engine->sampleRate();
    const RenderPlan plan = planRender(_duration, sampleRate, blockSize, outputs, _outputFormat);

    std::unique_ptr<TriggerContext> triggerContext;
    if (_triggerListener) {
        platform::precondition(_triggerListener->engine() == engine,
                               "NRTDriver: the trigger listener belongs to another engine");
        platform::precondition(!_triggerListener->isStarted(),
                               "NRTDriver: the attached trigger listener is started; an offline render drains it "
                               "itself, so stop it before starting the engine");
        triggerContext = _makeTriggerContext ? _makeTriggerContext(engine)
                                             : std::make_unique<BrellinMessageContext>(engine);
    }

    std::unique_ptr<Output> output;
    if (_outputFormat == AudioFileFormat::rf64Float32 || _outputFormat == AudioFileFormat::rf64Int24)
        output = std::make_unique<RF64Output>(_outputURL, _outputFormat, sampleRate, outputs);
    else
        output = std::make_unique<WholeFileOutput>(_outputURL, _outputFormat, sampleRate, outputs);

    // The blocks render on the caller's thread as on a device's: with
    // denormals flushed, so the file holds what the device would have played
    // (a tiny double written to a float bus is 0 there, not a subnormal) and
    // a decaying tail costs no more offline; the caller gets its modes back.
    const platform::ScopedFlushToZero flushToZero;
    for (std::int64_t block = 0; block < plan.blockCount; ++block) {
        engine->processBlock(readInputBlock());
        if (triggerContext) {
            platform::precondition(!_triggerListener->isStarted(),
                                   "NRTDriver: the trigger listener was started during an offline render");
            _triggerListener->drain(*triggerContext);
        }
        brellinInterleave(std::span<const std::span<const float>>(_outputBuses), _writeBuffer, blockSize, outputs);
        output->write(_writeBuffer.data(), blockSize);
        // The engine's own drain timer starts after the render: without this
        // a long render with removals would fill the release queues and leak.
        engine->drainReleaseQueues();
    }
    output->finish();
    engine->reportDroppedEvents();
}

void NRTDriver::stop() {}

std::span<const std::span<const float>> NRTDriver::readInputBlock() {
    if (_inputChannelCount < 1 || !_input) return {};
    for (auto& staging : _inputStagingBuffers) std::fill(staging.begin(), staging.end(), 0.0f);
    const std::int64_t frames = _input->fill();
    brellinDeinterleave(_input->block, _inputStagingBuffers, static_cast<int>(frames), _inputChannelCount);
    return _inputArrays;
}

void NRTDriver::closeInput() { _input.reset(); }

}  // namespace brellin
