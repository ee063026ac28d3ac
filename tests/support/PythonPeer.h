#pragma once
// Runs small Python scripts as an outside peer (python3-mido and the like):
// the script is written into a test's folder and its standard output read
// back. The interpreter is named by the caller: Debian's packages install for
// /usr/bin/python3, not for whichever python3 a PATH finds first.
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzzmoor::test {

/// Whether `python` runs and can import `module`; false for an empty path.
bool pythonImports(const std::string& python, const std::string& module);

/// Runs `script` under `python` with `args` (each quoted); its standard
/// output. A failing exit fails the calling test.
std::string runPythonScript(const std::string& python, const TempFolder& folder, const std::string& script,
                            const std::vector<std::string>& args);

/// The text's lines, without their line feeds.
std::vector<std::string> linesOf(const std::string& text);

void writeFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace fuzzmoor::test
