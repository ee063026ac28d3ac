/*
 * Runs a Python interpreter through the shell for tests: one call probes for an importable module,
 * another writes a script into the test's folder, runs it and collects what it prints. The
 * remaining helpers split such output into lines and write raw bytes to a file.
 */
#include "tests/support/PythonPeer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fuzzmoor::test {

bool pythonImports(const std::string& python, const std::string& module) {
    if (python.empty()) return false;
    // Only a zero status counts, so an interpreter that won't start and a module that won't import
    // both give false.
    return std::system((python + " -c 'import " + module + "' >/dev/null 2>&1").c_str()) == 0;
}

std::string runPythonScript(const std::string& python, const TempFolder& folder, const std::string& script,
                            const std::vector<std::string>& args) {
    const std::filesystem::path scriptPath = folder / "script.py";
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the interpreter opens it.
    std::ofstream(scriptPath) << script;
    std::string command = python + " " + scriptPath.string();
    for (const std::string& a : args) command += " '" + a + "'";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return out;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void writeFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace fuzzmoor::test
