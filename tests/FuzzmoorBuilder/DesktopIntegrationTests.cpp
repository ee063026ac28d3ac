// The files the desktop reads: the application's entry, which opens rig
// archives, and the MIME type those archives are known by.
#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocumentType.h"
#include "tests/FuzzmoorBuilder/ChildProcess.h"
#include "tests/support/FileBytes.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

const std::filesystem::path packaging = std::filesystem::path(FUZZMOOR_SOURCE_DIR) / "packaging" / "linux";

/// Each element's name with its attributes, in document order.
struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
};

std::vector<Element> parseXml(const std::string& text) {
    std::vector<Element> elements;
    XML_Parser parser = XML_ParserCreateNS("UTF-8", ' ');
    XML_SetUserData(parser, &elements);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            Element element{name, {}};
            for (int i = 0; attributes[i] != nullptr; i += 2) element.attributes[attributes[i]] = attributes[i + 1];
            static_cast<std::vector<Element>*>(data)->push_back(element);
        },
        nullptr);
    const bool parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    EXPECT_TRUE(parsed) << XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    return elements;
}

TEST(DesktopIntegrationTest, TheMimeTypeNamesTheArchivesGlobAsAKindOfJson) {
    const std::string ns = "http://www.freedesktop.org/standards/shared-mime-info ";
    const std::vector<Element> elements = parseXml(readFileBytes(packaging / "org.fuzzmoor.builder.xml"));
    ASSERT_GE(elements.size(), 4u);
    EXPECT_EQ(elements[0].name, ns + "mime-info");
    std::map<std::string, std::string> found;
    for (const Element& element : elements) {
        if (element.name == ns + "mime-type") found["type"] = element.attributes.at("type");
        if (element.name == ns + "sub-class-of") found["subclass"] = element.attributes.at("type");
        if (element.name == ns + "glob") found["glob"] = element.attributes.at("pattern");
    }
    EXPECT_EQ(found["type"], FuzzmoorDocumentType::fuzzmoorDocument.mimeType);
    EXPECT_EQ(found["subclass"], FuzzmoorDocumentType::subclassOf);
    EXPECT_EQ(found["glob"], "*." + std::string(FuzzmoorDocumentType::fuzzmoorDocument.fileExtension));
}

TEST(DesktopIntegrationTest, TheDesktopEntryValidatesAndOpensArchives) {
    const std::filesystem::path entry = packaging / "org.fuzzmoor.builder.desktop";
    const std::string text = readFileBytes(entry);
    EXPECT_NE(text.find("\nExec=FuzzmoorBuilder %F\n"), std::string::npos);
    EXPECT_NE(text.find("\nMimeType=application/x-fuzzmoor;\n"), std::string::npos);
    if (!std::filesystem::exists("/usr/bin/desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    ChildProcess validate({.program = "/usr/bin/desktop-file-validate", .arguments = {entry.string()}});
    EXPECT_EQ(validate.waitForExit(), 0) << testing::PrintToString(validate.outputLines())
                                         << testing::PrintToString(validate.errorLines());
    EXPECT_TRUE(validate.outputLines().empty()) << "no warnings: " << testing::PrintToString(validate.outputLines());
}

}  // namespace
}  // namespace fuzzmoor::test
