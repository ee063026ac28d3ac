/*
 * Builds the error for a rig whose format is refused. The factory is the way in, as the
 * constructor is private; the constructor formats the what() text and keeps the version for
 * callers to query.
 */
#include "BrellinFuzzmoor/State/PresetError.h"

#include "BrellinFuzzmoor/State/FormatVersion.h"

#include <string>

namespace fuzzmoor {
namespace {

std::string unsupportedVersionText(std::int64_t version) {
    return "Fuzzmoor: this rig was saved in format version " + std::to_string(version) +
           "; this build reads format " + std::to_string(presetFormatVersion) + ".";
}

}  // namespace

PresetError::PresetError(Kind kind, std::int64_t version)
    : std::runtime_error(unsupportedVersionText(version)), _kind(kind), _version(version) {}

PresetError PresetError::unsupportedVersion(std::int64_t version) {
    return PresetError(Kind::unsupportedVersion, version);
}

}  // namespace fuzzmoor
