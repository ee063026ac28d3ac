#pragma once
// One folder per benchmark run under the system temporary folder, removed
// when the program ends, for benchmarks that write files.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace brellin::bench {

class BenchFolder {
public:
    /// "fuzzmoor-<program>-<process id>".
    explicit BenchFolder(std::string_view program) {
        _path = std::filesystem::temp_directory_path() /
                ("fuzzmoor-" + std::string(program) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(_path);
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    std::filesystem::path file(const char* name) const { return _path / name; }

private:
    std::filesystem::path _path;
};

}  // namespace brellin::bench
