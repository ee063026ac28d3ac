/*
 * Runs xmllint over documents written to a temporary folder, and reads or rewrites the golden
 * export files. Validation builds one shell command naming every document, reads its output to the
 * end and then takes the exit status. The golden functions work on the export folder directly and
 * open files in binary mode, so line endings are compared as stored.
 */
#include "tests/support/MusicXMLSchema.h"

#include "tests/support/TempFolder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>

namespace fuzzmoor::test {

namespace {

/// The text in single quotes for the shell, quotes inside it escaped.
std::string quoted(const std::string& text) {
    std::string result = "'";
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote added and a new one opened: it's becomes 'it'\''s'.
    for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

}  // namespace

SchemaCheck validateMusicXML(const std::vector<std::string>& documents) {
    const std::string schemaFolder = FUZZMOOR_MUSICXML_SCHEMA_DIR;
    const TempFolder folder;
    std::string command = "XML_CATALOG_FILES=" + quoted(schemaFolder + "/catalog.xml") +
                          " xmllint --nonet --noout --schema " + quoted(schemaFolder + "/musicxml.xsd");
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const std::filesystem::path path = folder / ("document-" + std::to_string(i) + ".musicxml");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // xmllint opens the file.
        std::ofstream(path, std::ios::binary) << documents[i];
        command += " " + quoted(path.string());
    }
    // popen hands back standard output only; without this the validation errors would miss
    // `messages`.
    command += " 2>&1";
    SchemaCheck check;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        check.messages = "xmllint could not be started";
        return check;
    }
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        check.messages.append(buffer.data(), n);
    // Called only after the pipe is drained, as xmllint could otherwise still be writing to it.
    const int status = ::pclose(pipe);
    // A run ended by a signal has no exit code and becomes -1; a shell that finds no xmllint exits
    // with 127. Neither counts as valid.
    check.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return check;
}

// The content goes in unescaped, so it must be well-formed XML and bring its own final newline.
std::string musicXMLDocumentAround(const std::string& measureContent, int divisions) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="4.0">
  <part-list>
    <score-part id="P1">
      <part-name>Test</part-name>
    </score-part>
  </part-list>
  <part id="P1">
    <measure number="1">
      <attributes>
        <divisions>)" +
           std::to_string(divisions) + R"(</divisions>
      </attributes>
)" + measureContent +
           R"(    </measure>
  </part>
</score-partwise>
)";
}

std::string goldenMusicXML(const std::string& name, const std::string& actual) {
    const std::filesystem::path path = std::filesystem::path(FUZZMOOR_MUSICXML_EXPORT_DIR) / name;
    // The variable's presence is enough, whatever its value. The file is closed before it is read
    // back below, so a successful write returns `actual` itself.
    if (std::getenv("FUZZMOOR_WRITE_GOLDEN") != nullptr) std::ofstream(path, std::ios::binary) << actual;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> goldenMusicXMLDocuments() {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(FUZZMOOR_MUSICXML_EXPORT_DIR))
        if (entry.path().extension() == ".musicxml") paths.push_back(entry.path());
    // Directory iteration has no defined order; sorting makes the list the same on every machine.
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> documents;
    for (const std::filesystem::path& path : paths) {
        std::ifstream in(path, std::ios::binary);
        documents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return documents;
}

}  // namespace fuzzmoor::test
