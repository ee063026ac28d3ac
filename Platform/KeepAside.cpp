#include "Platform/KeepAside.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {

std::optional<std::filesystem::path> keepFileAside(const std::filesystem::path& file, std::string_view tag,
                                                   std::string& failure) {
    const auto stem = file.stem().string();
    const auto extension = file.extension().string();
    for (int n = 1; n < 10000; ++n) {
        const auto candidate =
            file.parent_path() / (stem + "." + std::string(tag) + "-" + std::to_string(n) + extension);
        if (::link(file.c_str(), candidate.c_str()) == 0) {
            ::unlink(file.c_str());
            return candidate;
        }
        if (errno != EEXIST) {
            failure = std::strerror(errno);
            return std::nullopt;
        }
    }
    failure = "no free name";
    return std::nullopt;
}

}  // namespace platform
