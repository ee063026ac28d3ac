/*
 * Streams a file's raw bytes into a string; binary mode keeps line endings from being translated.
 */
#include "tests/support/FileBytes.h"

#include <fstream>
#include <iterator>

namespace fuzzmoor::test {

std::string readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace fuzzmoor::test
