// The files the desktop reads: the application's entry, which opens rig
// archives, and the MIME type those archives are known by, read as the
// desktop reads them.
#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocumentType.h"
#include "BrellinSynth/MusicXML/XmlEventReader.h"
#include "tests/FuzzmoorBuilder/ChildProcess.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <span>
#include <string_view>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

// The source tree's copies are read, so nothing has to be installed.
const std::filesystem::path packaging = std::filesystem::path(FUZZMOOR_SOURCE_DIR) / "packaging" / "linux";

/// Each element's name with its attributes, in document order.
struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
};

/// The document through the engine's one XML reader (entities refused, nesting bounded).
std::vector<Element> parseXml(const std::string& text) {
    // Keeps a flat list: end tags and text are ignored, so nesting is lost and the tests see only
    // names and attributes. The views are copied into strings, so the list owns its text.
    struct Collector final : brellin::XmlEventSink {
        std::vector<Element> elements;
        bool start(std::string_view name, std::span<const brellin::XmlAttribute> attributes) override {
            Element element{std::string(name), {}};
            for (const auto& [key, value] : attributes) element.attributes[std::string(key)] = std::string(value);
            elements.push_back(std::move(element));
            return true;
        }
        bool characters(std::string_view) override { return true; }
        bool end(std::string_view) override { return true; }
    } collector;
    // A parse failure is recorded without stopping the test, and the elements collected up to then
    // are still returned.
    const auto failure = brellin::XmlEventReader(16).read(text, collector);
    EXPECT_FALSE(failure.has_value()) << (failure ? failure->description : "");
    return collector.elements;
}

TEST(DesktopIntegrationTest, TheMimeTypeNamesTheArchivesGlobAsAKindOfJson) {
    const std::vector<Element> elements = parseXml(readFileBytes(packaging / "org.fuzzmoor.builder.xml"));
    // An assertion, because elements[0] is read next. Four is the root plus the three elements
    // looked up below.
    ASSERT_GE(elements.size(), 4u);
    EXPECT_EQ(elements[0].name, "mime-info");
    EXPECT_EQ(elements[0].attributes.at("xmlns"), "http://www.freedesktop.org/standards/shared-mime-info");
    std::map<std::string, std::string> found;
    // If an element occurs twice, the last one counts. A missing attribute makes at() throw, which
    // fails the test.
    for (const Element& element : elements) {
        if (element.name == "mime-type") found["type"] = element.attributes.at("type");
        if (element.name == "sub-class-of") found["subclass"] = element.attributes.at("type");
        if (element.name == "glob") found["glob"] = element.attributes.at("pattern");
    }
    EXPECT_EQ(found["type"], FuzzmoorDocumentType::fuzzmoorDocument.mimeType);
    EXPECT_EQ(found["subclass"], FuzzmoorDocumentType::subclassOf);
    // The extension is held without its dot, so the pattern adds both the star and the dot.
    EXPECT_EQ(found["glob"], "*." + std::string(FuzzmoorDocumentType::fuzzmoorDocument.fileExtension));
}

TEST(DesktopIntegrationTest, TheDesktopEntryValidatesAndOpensArchives) {
    const std::filesystem::path entry = packaging / "org.fuzzmoor.builder.desktop";
    const std::string text = readFileBytes(entry);
    // The newlines on both sides make this match a whole line, so an extra argument or a second
    // MIME type would fail the check.
    EXPECT_NE(text.find("\nExec=FuzzmoorBuilder %F\n"), std::string::npos);
    EXPECT_NE(text.find("\nMimeType=application/x-fuzzmoor;\n"), std::string::npos);
    // Comes after the text checks, so those still count on a machine without the validator.
    if (!std::filesystem::exists("/usr/bin/desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    ChildProcess validate({.program = "/usr/bin/desktop-file-validate", .arguments = {entry.string()}});
    EXPECT_EQ(validate.waitForExit(), 0) << testing::PrintToString(validate.outputLines())
                                         << testing::PrintToString(validate.errorLines());
    // The validator can print a warning and still exit with 0, so its output is checked apart from
    // its status.
    EXPECT_TRUE(validate.outputLines().empty()) << "no warnings: " << testing::PrintToString(validate.outputLines());
}

}  // namespace
}  // namespace fuzzmoor::test
