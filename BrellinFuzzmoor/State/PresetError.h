#pragma once
// The error of a saved rig that this build cannot load: it was saved in a
// newer format than presetFormatVersion.
#include <cstdint>
#include <stdexcept>

namespace fuzzmoor {

class PresetError : public std::runtime_error {
public:
    enum class Kind {
        unsupportedVersion,
    };

    /// A rig whose format `version` is newer than this build reads.
    static PresetError unsupportedVersion(std::int64_t version);

    Kind kind() const { return _kind; }
    /// The version of the refused rig.
    std::int64_t version() const { return _version; }

    /// The same case with the same version.
    friend bool operator==(const PresetError& a, const PresetError& b) {
        return a._kind == b._kind && a._version == b._version;
    }

private:
    PresetError(Kind kind, std::int64_t version);

    Kind _kind;
    std::int64_t _version;
};

}  // namespace fuzzmoor
