#pragma once
// Reads a whole file as bytes, for tests that compare what was written.
#include <filesystem>
#include <string>

namespace fuzzmoor::test {

/// The file's bytes; empty when it can't be opened.
std::string readFileBytes(const std::filesystem::path& path);

}  // namespace fuzzmoor::test
