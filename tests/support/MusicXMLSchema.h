#pragma once
// Validates MusicXML text against the official MusicXML 4.0 schema, offline:
// xmllint (Debian's libxml2-utils) with the schema files kept unchanged in
// tests/data/musicxml-4.0, whose catalog maps the schema's network imports to
// the local copies. --nonet turns any attempt to fetch into a failure.
//
//   const SchemaCheck check = validateMusicXML({document});
//   EXPECT_TRUE(check.valid()) << check.messages;
#include <string>
#include <vector>

namespace fuzzmoor::test {

struct SchemaCheck {
    /// xmllint's exit status: 0 when every document validates.
    int status = -1;
    /// What xmllint wrote, standard error included.
    std::string messages;
    bool valid() const { return status == 0; }
};

/// Writes each document to a file of its own and validates them all in one
/// xmllint run.
SchemaCheck validateMusicXML(const std::vector<std::string>& documents);

/// A whole partwise document around measure content: the prologue, a part
/// list of one part, and one measure that opens with <divisions>.
std::string musicXMLDocumentAround(const std::string& measureContent, int divisions = 480);

/// The golden export document tests/data/musicxml-export/<name>, or an empty
/// string when there is none. With FUZZMOOR_WRITE_GOLDEN set in the
/// environment, `actual` is written there first (for a developer to read
/// through before committing it).
std::string goldenMusicXML(const std::string& name, const std::string& actual);

/// Every golden export document, in name order: seeds for the reader's fuzzing.
std::vector<std::string> goldenMusicXMLDocuments();

}  // namespace fuzzmoor::test
