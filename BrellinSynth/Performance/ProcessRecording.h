#pragma once
// How a played process names and claims its stem file: the event list's id,
// the play's moment in the list's run, the process and the play index, e.g.
// "set_1_0000002.2500_pad_A_0.wav".
#include "BrellinSynth/AudioFiles/AudioFileFormat.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brellin {

struct ProcessRecordingConfig {
    /// Made (with its parents) when missing.
    std::filesystem::path directory;
    AudioFileFormat format = AudioFileFormat::wavFloat32;
    /// Already sanitised: the first part of every name.
    std::string sanitisedEventListID;
    /// The file's rate, and the rate that turns sample offsets into seconds.
    double sampleRate = 48000.0;
};

/// Letters, marks and numbers of any script, "-" and "_" stay; every other
/// scalar, and each byte of an ill-formed sequence, becomes one "_".
std::string sanitisedFileComponent(std::string_view text);

/// Seconds from the list's start to the play's start sample; 0 without a
/// list start. The difference is taken in 64 bits before it becomes a double.
double stemOffsetSeconds(std::int64_t playStartSample, std::optional<std::int64_t> listStartSample,
                         double sampleRate);

/// The stem's name; a negative or not-a-number offset counts as 0.
std::string stemFileName(const ProcessRecordingConfig& config, double offsetSeconds, std::string_view processID,
                         std::int64_t playIndex);

/// Creates `directory / name` only if nothing has that name yet; on a clash
/// tries "-1", "-2"... before the extension. The file is left empty for the
/// recorder to open. Returns the path claimed; throws std::filesystem_error
/// when no name can be created for another reason than a clash.
std::filesystem::path claimStemFile(const std::filesystem::path& directory, const std::string& name);

}  // namespace brellin
