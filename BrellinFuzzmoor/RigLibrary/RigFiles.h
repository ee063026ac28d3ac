#pragma once
// The rig library's file layer: the five things its file jobs do to a folder.
// The store runs every call on its file queue; tests put a fake in its place
// to stand for a file system the machine does not have.
#include "Platform/AtomicFile.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzmoor {

class RigFiles {
public:
    virtual ~RigFiles() = default;

    /// The visible entries of `folder` whose extension is exactly ".json", by
    /// name; empty when the folder cannot be listed. Hidden files (a write's
    /// temporary among them) are never listed.
    virtual std::vector<std::filesystem::path> jsonFiles(const std::filesystem::path& folder) = 0;
    /// The file's bytes; throws when it cannot be read or is no plain file of
    /// reasonable size.
    virtual std::string read(const std::filesystem::path& file) = 0;
    /// Replaces the file's content atomically; throws on failure, leaving the
    /// old content in place.
    virtual void write(const std::filesystem::path& file, std::string_view bytes) = 0;
    /// Removes one file, never a folder; throws on failure.
    virtual void remove(const std::filesystem::path& file) = 0;
    /// Whether both paths name the same file (one device and inode), as they
    /// do on a file system that folds case.
    virtual bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) = 0;
};

/// The real file system. Writes go through platform::writeFileAtomically with
/// `options`; reads through platform::readOutsideFile, limited to the JSON
/// layer's largest text.
std::shared_ptr<RigFiles> makeLocalRigFiles(platform::AtomicWriteOptions options = {});

}  // namespace fuzzmoor
