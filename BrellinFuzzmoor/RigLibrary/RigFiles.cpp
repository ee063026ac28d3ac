/*
 * Implements the library's file operations on the real file system and hands them out behind the
 * RigFiles interface. Listing and comparing answer a failure with an empty list or false; reading,
 * writing and removing throw.
 */
#include "BrellinFuzzmoor/RigLibrary/RigFiles.h"

#include "Platform/Json.h"
#include "Platform/OutsideFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace fuzzmoor {
namespace {

class LocalRigFiles final : public RigFiles {
public:
    explicit LocalRigFiles(platform::AtomicWriteOptions options) : _options(std::move(options)) {}

    std::vector<std::filesystem::path> jsonFiles(const std::filesystem::path& folder) override {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        // With the error code, a missing or unreadable folder ends as an empty list instead of an
        // exception.
        std::filesystem::directory_iterator listing(folder, error);
        if (error) return files;
        for (const auto& item : listing) {
            const std::filesystem::path& path = item.path();
            const std::string name = path.filename().string();
            if (name.empty() || name.front() == '.') continue;
            // The match is case-sensitive: "Lead.json" is taken and "Lead.JSON" is passed over.
            if (path.extension() == ".json") files.push_back(path);
        }
        // The system lists in no particular order; by name, which file of an id
        // is found first does not change from run to run.
        std::sort(files.begin(), files.end());
        return files;
    }

    std::string read(const std::filesystem::path& file) override {
        return platform::readOutsideFile(file, platform::JsonLimits{}.maxBytes);
    }

    void write(const std::filesystem::path& file, std::string_view bytes) override {
        platform::writeFileAtomically(file, bytes, _options);
    }

    // A file that is already gone counts as a failure too: unlink sets ENOENT and this throws.
    void remove(const std::filesystem::path& file) override {
        // unlink, not std::filesystem::remove: that would take an empty folder too.
        if (::unlink(file.c_str()) != 0)
            throw std::system_error(errno, std::generic_category(), "unlink " + file.string());
    }

    bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) override {
        struct stat first {};
        struct stat second {};
        // stat follows symbolic links, so a link and its target are the same file. If either path
        // cannot be examined, the two count as different.
        if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }

private:
    platform::AtomicWriteOptions _options;
};

}  // namespace

std::shared_ptr<RigFiles> makeLocalRigFiles(platform::AtomicWriteOptions options) {
    return std::make_shared<LocalRigFiles>(std::move(options));
}

}  // namespace fuzzmoor
