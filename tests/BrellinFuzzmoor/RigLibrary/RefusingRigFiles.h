#pragma once
// The real file system until told to refuse: from then on every write and
// removal fails as a disk that reports an I/O error does, leaving the folder
// as it was. Reads and listings still work.
#include "BrellinFuzzmoor/RigLibrary/RigFiles.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fuzzmoor::test {

class RefusingRigFiles final : public RigFiles {
public:
    /// From the next call on.
    void refuse() { _refusing = true; }

    std::vector<std::filesystem::path> jsonFiles(const std::filesystem::path& folder) override {
        return _real->jsonFiles(folder);
    }
    std::string read(const std::filesystem::path& file) override { return _real->read(file); }
    void write(const std::filesystem::path& file, std::string_view bytes) override {
        if (_refusing) throw std::system_error(EIO, std::generic_category(), "writing " + file.filename().string());
        _real->write(file, bytes);
    }
    void remove(const std::filesystem::path& file) override {
        if (_refusing) throw std::system_error(EIO, std::generic_category(), "removing " + file.filename().string());
        _real->remove(file);
    }
    bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) override {
        return _real->sameFile(a, b);
    }

private:
    std::shared_ptr<RigFiles> _real = makeLocalRigFiles();
    std::atomic<bool> _refusing{false};
};

}  // namespace fuzzmoor::test
