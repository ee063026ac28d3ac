/*
 * Reads and writes a rig file's raw bytes. A read refused by the platform layer becomes an empty
 * document, while a failed write reaches the caller as an exception.
 */
#include "BrellinFuzzmoor/RigLibrary/RigFileDocument.h"

#include "Platform/Json.h"
#include "Platform/OutsideFile.h"

namespace fuzzmoor {

RigFileDocument RigFileDocument::read(const std::filesystem::path& path) {
    try {
        return {platform::readOutsideFile(path, platform::JsonLimits{}.maxBytes)};
    } catch (const platform::OutsideFileError&) {
        return {};
    }
}

void RigFileDocument::write(const std::filesystem::path& path, const platform::AtomicWriteOptions& options) const {
    platform::writeFileAtomically(path, data, options);
}

}  // namespace fuzzmoor
