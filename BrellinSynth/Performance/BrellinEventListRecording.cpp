// The event list's stem settings: every process it starts while recording
// gets its own stem configuration; the process writes the file.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Performance/BrellinEventList.h"
#include "BrellinSynth/Performance/ProcessRecording.h"
#include "Platform/Log.h"

#include <system_error>

namespace brellin {

void BrellinEventList::record(const std::filesystem::path& directory, AudioFileFormat format) {
    const std::string prefix = "[BrellinEventList '" + _id + "'] ";
    if (format == AudioFileFormat::aacHigh || format == AudioFileFormat::aacMedium || format == AudioFileFormat::alac) {
        // Stems are streamed while the performance plays.
        platform::logLine(prefix + "Compressed formats (AAC/ALAC) are not " +
                          "supported for stem recording — DiskOut streams PCM/RF64 only. " +
                          "Recording NOT enabled. Use a PCM/RF64 format for stems, or render " +
                          "offline (BrellinBuffer.write / NRTDriver) for AAC/ALAC.");
        return;
    }
    std::error_code made;
    std::filesystem::create_directories(directory, made);
    if (made) {
        // Each process reports its own failure when it opens its stem.
        platform::logLine(prefix + "Could not create recording directory '" + directory.string() +
                          "': " + made.message());
    }
    _recordDirectory = directory;
    _recordFormat = format;
    _isRecording = true;
}

void BrellinEventList::stopRecord() {
    _isRecording = false;
    _recordDirectory.reset();
}

std::optional<ProcessRecordingConfig> BrellinEventList::recordingConfig() const {
    if (!_isRecording || !_recordDirectory) {
        return std::nullopt;
    }
    return ProcessRecordingConfig{.directory = *_recordDirectory,
                                  .format = _recordFormat,
                                  .sanitisedEventListID = sanitisedFileComponent(_id),
                                  .sampleRate = _engine->sampleRate()};
}

}  // namespace brellin
