#include "Platform/AudioFile/SoundFile.h"

#include <sndfile.h>

#include <cmath>
#include <limits>

namespace platform {

static_assert(soundFileSystemError == SF_ERR_SYSTEM && soundFileMalformedFile == SF_ERR_MALFORMED_FILE &&
              soundFileUnsupportedEncoding == SF_ERR_UNSUPPORTED_ENCODING);

namespace {

// libsndfile keeps the status of a failed open in one process-wide variable,
// which another thread's open may reset before we read it. A failure must
// still never look like success to the caller.
int failureStatus(SNDFILE* file, int fallback) {
    const int status = sf_error(file);
    return status != SF_ERR_NO_ERROR ? status : fallback;
}

bool isInteger(SoundFileEncoding encoding) { return encoding != SoundFileEncoding::float32; }

// The libsndfile format word for a pair, or 0 when we do not write that pair.
int formatWord(SoundFileContainer container, SoundFileEncoding encoding) {
    switch (container) {
        case SoundFileContainer::wav:
            switch (encoding) {
                case SoundFileEncoding::int16: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
                case SoundFileEncoding::int24: return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
                case SoundFileEncoding::float32: return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
            }
            return 0;
        case SoundFileContainer::aiff:
            // Float samples make libsndfile write an AIFF-C file ('FL32'), in
            // the container's own big-endian order; it refuses the order
            // spelled out explicitly.
            return encoding == SoundFileEncoding::float32 ? SF_FORMAT_AIFF | SF_FORMAT_FLOAT : 0;
        case SoundFileContainer::caf:
            return encoding == SoundFileEncoding::float32 ? SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE
                                                          : 0;
    }
    return 0;
}

// Containers that store their samples uncompressed, one after another; FLAC
// and the other codecs name a PCM subtype too, but their size says nothing
// about their length.
bool isPlainSampleContainer(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
        case SF_FORMAT_W64:
        case SF_FORMAT_AIFF:
        case SF_FORMAT_CAF:
        case SF_FORMAT_AU:
        case SF_FORMAT_RAW:
        case SF_FORMAT_IRCAM:
        case SF_FORMAT_NIST:
        case SF_FORMAT_SVX:
        case SF_FORMAT_PAF:
        case SF_FORMAT_SD2:
        case SF_FORMAT_MAT4:
        case SF_FORMAT_MAT5: return true;
        default: return false;
    }
}

int storedSampleBytes(int format) {
    if (!isPlainSampleContainer(format)) return 0;
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 4;
        case SF_FORMAT_DOUBLE: return 8;
        default: return 0;
    }
}

}  // namespace

struct SoundFileReader::State {
    SNDFILE* file = nullptr;
    SoundFileInfo info;
};

SoundFileReader::SoundFileReader() : _state(std::make_unique<State>()) {}

SoundFileReader::~SoundFileReader() { close(); }

int SoundFileReader::open(const std::filesystem::path& path) {
    close();
    SF_INFO raw{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &raw);
    if (file == nullptr) return failureStatus(nullptr, SF_ERR_UNRECOGNISED_FORMAT);
    if (raw.channels < 1 || raw.samplerate < 1 || raw.frames < 0) {
        sf_close(file);
        return SF_ERR_MALFORMED_FILE;
    }
    _state->file = file;
    _state->info = SoundFileInfo{raw.channels, static_cast<double>(raw.samplerate),
                                 static_cast<std::int64_t>(raw.frames), raw.format,
                                 storedSampleBytes(raw.format)};
    return SF_ERR_NO_ERROR;
}

bool SoundFileReader::isOpen() const { return _state->file != nullptr; }

const SoundFileInfo& SoundFileReader::info() const { return _state->info; }

std::int64_t SoundFileReader::read(float* interleaved, std::int64_t frames) {
    if (_state->file == nullptr) return -SF_ERR_SYSTEM;
    if (frames <= 0) return 0;
    const sf_count_t got = sf_readf_float(_state->file, interleaved, frames);
    if (got < frames) {
        // A short read is the end of the file unless libsndfile says otherwise.
        if (const int status = sf_error(_state->file); status != SF_ERR_NO_ERROR) return -status;
    }
    return got;
}

int SoundFileReader::seek(std::int64_t frame) {
    if (_state->file == nullptr) return SF_ERR_SYSTEM;
    if (frame < 0 || frame > _state->info.frames) return SF_ERR_SYSTEM;
    if (sf_seek(_state->file, frame, SEEK_SET) < 0) return failureStatus(_state->file, SF_ERR_SYSTEM);
    return SF_ERR_NO_ERROR;
}

void SoundFileReader::close() {
    if (_state->file != nullptr) sf_close(_state->file);
    _state->file = nullptr;
    _state->info = SoundFileInfo{};
}

struct SoundFileWriter::State {
    SNDFILE* file = nullptr;
};

SoundFileWriter::SoundFileWriter() : _state(std::make_unique<State>()) {}

SoundFileWriter::~SoundFileWriter() { close(); }

int SoundFileWriter::create(const std::filesystem::path& path, SoundFileContainer container,
                            SoundFileEncoding encoding, int channels, double sampleRate) {
    close();
    const int format = formatWord(container, encoding);
    if (format == 0) return SF_ERR_UNSUPPORTED_ENCODING;
    // The containers hold whole-hertz rates; refuse what cannot round into one
    // before a file exists.
    if (!(sampleRate >= 0.5) || sampleRate >= static_cast<double>(std::numeric_limits<int>::max()))
        return SF_ERR_UNSUPPORTED_ENCODING;
    if (channels < 1) return SF_ERR_UNSUPPORTED_ENCODING;
    // A WAV header also holds the bytes per second in 32 bits; the library
    // would write a wrapped value there.
    if (container == SoundFileContainer::wav) {
        const int sampleBytes = encoding == SoundFileEncoding::int16 ? 2 : encoding == SoundFileEncoding::int24 ? 3 : 4;
        std::int64_t bytesPerSecond = 0;
        if (__builtin_mul_overflow(std::llround(sampleRate), std::int64_t{channels} * sampleBytes, &bytesPerSecond) ||
            bytesPerSecond > 0xFFFFFFFFll)
            return SF_ERR_UNSUPPORTED_ENCODING;
    }

    SF_INFO raw{};
    raw.channels = channels;
    raw.samplerate = static_cast<int>(std::lround(sampleRate));
    raw.format = format;
    if (!sf_format_check(&raw)) return SF_ERR_UNSUPPORTED_ENCODING;

    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &raw);
    if (file == nullptr) return failureStatus(nullptr, SF_ERR_SYSTEM);
    // Out-of-range samples must saturate: wrapping turns a loud peak into a
    // full-scale click of the opposite sign.
    if (isInteger(encoding)) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The library's PEAK chunk of a float file carries the time of writing:
    // two writes of the same samples would differ in their bytes.
    else sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    _state->file = file;
    return SF_ERR_NO_ERROR;
}

bool SoundFileWriter::isOpen() const { return _state->file != nullptr; }

int SoundFileWriter::write(const float* interleaved, std::int64_t frames) {
    if (_state->file == nullptr) return SF_ERR_SYSTEM;
    if (frames <= 0) return SF_ERR_NO_ERROR;
    const sf_count_t written = sf_writef_float(_state->file, interleaved, frames);
    if (written != frames) return failureStatus(_state->file, SF_ERR_SYSTEM);
    return SF_ERR_NO_ERROR;
}

int SoundFileWriter::close() {
    if (_state->file == nullptr) return SF_ERR_NO_ERROR;
    SNDFILE* file = _state->file;
    _state->file = nullptr;
    const int pending = sf_error(file);
    const int closed = sf_close(file);
    if (pending != SF_ERR_NO_ERROR) return pending;
    return closed;
}

const char* soundFileErrorText(int status) {
    if (status < 0) status = status == std::numeric_limits<int>::min() ? SF_ERR_SYSTEM : -status;
    return sf_error_number(status);
}

}  // namespace platform
