// The rig document's bytes as the file dialogs read and write them, and the
// file types the dialogs offer.
#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocumentType.h"
#include "BrellinFuzzmoor/RigLibrary/RigFileDocument.h"
#include "Platform/AtomicFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzzmoor::test {
namespace {

TEST(RigFileDocumentTest, ReadsARegularFileAndAnythingElseAsEmptyDataWithoutBlocking) {
    const TempFolder folder;
    const std::string json = "{\"kind\": \"rigs\", \"version\": 1}";
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the read below.
    std::ofstream(folder / "plain.json", std::ios::binary) << json;
    EXPECT_EQ(RigFileDocument::read(folder / "plain.json").data, json);

    // The folder and the pipe carry the document's own extension, so the name alone must not
    // decide what is read.
    std::filesystem::create_directories(folder / "a folder.fuzzmoor");
    // Must succeed, or the pipe case would merely repeat the missing file.
    ASSERT_EQ(::mkfifo((folder / "pipe.fuzzmoor").c_str(), 0600), 0) << errno;
    for (const char* name : {"a folder.fuzzmoor", "pipe.fuzzmoor", "missing.fuzzmoor"}) {
        SCOPED_TRACE(name);
        // A FIFO with no writer would block a plain open for good.
        EXPECT_TRUE(RigFileDocument::read(folder / name).data.empty());
    }
}

TEST(RigFileDocumentTest, WritesAtomicallySoAFailedWriteKeepsTheOldFile) {
    const TempFolder folder;
    const auto file = folder / "Library.fuzzmoor";
    RigFileDocument{"old contents"}.write(file);
    EXPECT_EQ(readFileBytes(file), "old contents");

    platform::AtomicWriteOptions failing;
    // The hook returns an error number for a step, or 0 to let it go ahead. Only the rename fails,
    // so the write gets as far as replacing the old file and must leave it whole.
    failing.injectFailure = [](platform::AtomicWriteStep step) { return step == platform::AtomicWriteStep::rename ? EIO : 0; };
    EXPECT_THROW(RigFileDocument{"new contents"}.write(file, failing), platform::AtomicFileError);
    EXPECT_EQ(readFileBytes(file), "old contents");

    // The same write without the hook goes through, so the failed attempt does not block a later
    // one.
    RigFileDocument{"new contents"}.write(file);
    EXPECT_EQ(readFileBytes(file), "new contents");
}

TEST(FuzzmoorDocumentTypeTest, OpensAsItsOwnTypeFirstThenJsonAndSavesAsItsOwnOnly) {
    const DocumentContentType own = FuzzmoorDocumentType::fuzzmoorDocument;
    EXPECT_EQ(own.identifier, "org.fuzzmoor.builder");
    EXPECT_EQ(own.fileExtension, "fuzzmoor");
    EXPECT_EQ(own.mimeType, "application/x-fuzzmoor");
    EXPECT_EQ(FuzzmoorDocumentType::subclassOf, "application/json");

    // The size is asserted first because the entries are then indexed. Order counts: the
    // document's own type comes before JSON.
    ASSERT_EQ(RigFileDocument::readableContentTypes.size(), 2u);
    EXPECT_EQ(RigFileDocument::readableContentTypes[0], own);
    EXPECT_EQ(RigFileDocument::readableContentTypes[1].mimeType, "application/json");
    // JSON can be opened but is not offered for saving.
    ASSERT_EQ(RigFileDocument::writableContentTypes.size(), 1u);
    EXPECT_EQ(RigFileDocument::writableContentTypes[0], own);
    EXPECT_EQ(RigFileDocument::readableContentTypes[0].nameFilter, "Fuzzmoor rigs (*.fuzzmoor)");
    EXPECT_EQ(RigFileDocument::readableContentTypes[1].nameFilter, "JSON files (*.json)");
}

}  // namespace
}  // namespace fuzzmoor::test
