/*
 * Turns a play's start into a stem file name and reserves that name on disk. The start sample
 * becomes seconds, the seconds become a fixed-width field of the name, and claimStemFile then
 * creates the file, adding a number if the name is taken.
 */
#include "BrellinSynth/Performance/ProcessRecording.h"

#include "Platform/NumberText.h"
#include "Platform/UnicodeText.h"

#include <cerrno>
#include <cmath>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace brellin {

std::string sanitisedFileComponent(std::string_view text) {
    return platform::keepingAlphanumerics(text, "-_", '_');
}

double stemOffsetSeconds(std::int64_t playStartSample, std::optional<std::int64_t> listStartSample,
                         double sampleRate) {
    if (!listStartSample) {
        return 0.0;
    }
    // Wraps rather than overflows for absurd sample times; either way the
    // name stays a name.
    const auto difference = static_cast<std::int64_t>(static_cast<std::uint64_t>(playStartSample) -
                                                      static_cast<std::uint64_t>(*listStartSample));
    // A play 108000 samples after the list's start at 48000 Hz gives 2.25 seconds.
    return static_cast<double>(difference) / sampleRate;
}

std::string stemFileName(const ProcessRecordingConfig& config, double offsetSeconds, std::string_view processID,
                         std::int64_t playIndex) {
    const double offset = (std::isnan(offsetSeconds) || offsetSeconds < 0.0) ? 0.0 : offsetSeconds;
    std::string seconds = platform::formatFixed(offset, 4);
    // Zeros on the left make the field at least 12 characters, so names of one list sort by time:
    // 2.25 is "2.2500", gets six zeros and becomes "0000002.2500".
    if (seconds.size() < 12) {
        seconds.insert(0, 12 - seconds.size(), '0');
    }
    return config.sanitisedEventListID + "_" + seconds + "_" + sanitisedFileComponent(processID) + "_" +
           std::to_string(playIndex) + "." + std::string(fileExtension(config.format));
}

std::filesystem::path claimStemFile(const std::filesystem::path& directory, const std::string& name) {
    const std::filesystem::path wanted(name);
    // Only the last dot splits the name, so the decimal point of the seconds stays in the stem and
    // "-1" lands just before ".wav".
    const std::string stem = wanted.stem().string();
    const std::string extension = wanted.extension().string();
    for (int attempt = 0;; ++attempt) {
        const auto path = directory / (attempt == 0 ? name : stem + "-" + std::to_string(attempt) + extension);
        // O_EXCL makes the test and the creation one step, so two claims can't both get the same
        // name. A missing directory is not made here: open fails and the error is thrown.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            throw std::filesystem::filesystem_error("cannot create the stem file", path,
                                                    std::error_code(errno, std::generic_category()));
        }
    }
}

}  // namespace brellin
