#pragma once
// The bytes of one rig document file, as the file dialogs read and write them.
// Reading never fails: anything that is not a regular file that can be read
// gives empty data, and the caller's decoder refuses what is no document.
// Writing replaces the file atomically. Any thread; no shared state.
#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocumentType.h"
#include "Platform/AtomicFile.h"

#include <filesystem>
#include <string>

namespace fuzzmoor {

struct RigFileDocument {
    std::string data;

    /// The contents of the regular file at `path` (at most the library's
    /// import size), read without blocking on a FIFO or a device; empty for a
    /// folder, a FIFO, a missing path or a file that cannot be read.
    static RigFileDocument read(const std::filesystem::path& path);
    /// Writes `data` atomically; throws platform::AtomicFileError, leaving a
    /// file already there byte-identical. `options` inject failures in tests.
    void write(const std::filesystem::path& path, const platform::AtomicWriteOptions& options = {}) const;

    static constexpr const auto& readableContentTypes = FuzzmoorDocumentType::readableContentTypes;
    static constexpr const auto& writableContentTypes = FuzzmoorDocumentType::writableContentTypes;
};

}  // namespace fuzzmoor
