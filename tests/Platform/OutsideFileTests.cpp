// Reading files that someone else put there: only regular files, never
// blocking, never past the limit.
#include "Platform/OutsideFile.h"
#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using platform::OutsideFileError;

TEST(OutsideFileTest, ARegularFileReadsWholeUpToTheLimitAndThroughALink) {
    TempFolder folder;
    // The content is 9 + 1000 + 1 + 3 = 1013 bytes, and the limit passed below is exactly that, so
    // a file as long as its limit must still be read. The NUL near the end would cut the text
    // short if it were handled as a C string.
    const std::string bytes = std::string("{\"a\": 1}\n") + std::string(1000, 'x') + std::string(1, '\0') + "end";
    std::ofstream(folder / "file.json", std::ios::binary) << bytes;
    std::filesystem::create_symlink(folder / "file.json", folder / "link.json");
    EXPECT_EQ(platform::readOutsideFile(folder / "file.json", bytes.size()), bytes);
    EXPECT_EQ(platform::readOutsideFile(folder / "link.json", bytes.size()), bytes);
    // The unnamed stream creates an empty file and closes it at once. A limit of 0 must allow it,
    // as 0 bytes do not exceed 0.
    std::ofstream(folder / "empty.json", std::ios::binary);
    EXPECT_EQ(platform::readOutsideFile(folder / "empty.json", 0), "");
}

TEST(OutsideFileTest, AnythingButASmallEnoughRegularFileIsRefusedWithoutBlocking) {
    TempFolder folder;
    // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes here, so
    // a reader that blocks would hang this test.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0) << errno;
    // Links are followed, so what counts is the target: a device that yields zeros without end,
    // not a regular file.
    std::filesystem::create_symlink("/dev/zero", folder / "zero");
    std::filesystem::create_directories(folder / "folder");
    {
        const int fd = ::open((folder / "sparse").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(1) << 40), 0);  // a terabyte that takes no room
        ::close(fd);
    }
    // Eleven bytes against a limit of 10 in the table below, the smallest excess there is.
    std::ofstream(folder / "eleven", std::ios::binary) << "0123456789A";

    struct Case {
        const char* name;
        std::size_t limit;
        OutsideFileError::Kind kind;
    };
    // The sparse file claims 2^40 bytes against a limit of 64 MiB, so it must be refused as too
    // large even though it takes almost no disk space.
    for (const Case& c : {Case{"fifo", 1u << 20, OutsideFileError::Kind::notRegularFile},
                          Case{"zero", 1u << 20, OutsideFileError::Kind::notRegularFile},
                          Case{"folder", 1u << 20, OutsideFileError::Kind::notRegularFile},
                          Case{"sparse", std::size_t(64) << 20, OutsideFileError::Kind::tooLarge},
                          Case{"eleven", 10, OutsideFileError::Kind::tooLarge},
                          Case{"missing", 1u << 20, OutsideFileError::Kind::unreadable}}) {
        SCOPED_TRACE(c.name);
        try {
            platform::readOutsideFile(folder / c.name, c.limit);
            // Reached only when the read returned normally, so a missing exception fails the case
            // instead of passing unnoticed.
            ADD_FAILURE() << "read without error";
        } catch (const OutsideFileError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
            EXPECT_EQ(error.path(), folder / c.name);
            EXPECT_NE(std::string(error.what()).find(c.name), std::string::npos) << error.what();
        }
    }
}

TEST(OutsideFileTest, AHeadReadsOnlyItsBytesAndTellsTheWholeLength) {
    TempFolder folder;
    {
        const int fd = ::open((folder / "sparse").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // Only four bytes are written before the file is stretched. The fifth and sixth bytes of
        // the head fall into the hole, which reads as zeros.
        ASSERT_EQ(::write(fd, "BRHR", 4), 4);
        ASSERT_EQ(::ftruncate(fd, off_t(1) << 40), 0);
        ::close(fd);
    }
    std::ofstream(folder / "short", std::ios::binary) << "abc";
    const platform::OutsideFileHead sparse = platform::readOutsideFileHead(folder / "sparse", 6);
    // The explicit length 6 is needed: built from the literal alone, the string would end at the
    // first NUL and hold four characters.
    EXPECT_EQ(sparse.bytes, std::string("BRHR\0\0", 6));
    EXPECT_EQ(sparse.size, std::uint64_t(1) << 40);
    // Asking for 24 bytes of a 3-byte file is no error; the head is simply shorter, and size still
    // tells the real length.
    const platform::OutsideFileHead shortFile = platform::readOutsideFileHead(folder / "short", 24);
    EXPECT_EQ(shortFile.bytes, "abc");
    EXPECT_EQ(shortFile.size, 3u);
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0) << errno;
    try {
        platform::readOutsideFileHead(folder / "fifo", 24);
        ADD_FAILURE() << "read without error";
    } catch (const OutsideFileError& error) {
        EXPECT_EQ(error.kind(), OutsideFileError::Kind::notRegularFile);
    }
}

TEST(OutsideFileTest, AReaderScattersTheBytesInOrderAndNeverPastItsParts) {
    TempFolder folder;
    std::string bytes(5000, '\0');
    // The values i * 7 % 251 repeat only after 251 bytes, since 7 and 251 share no factor, so a
    // two-byte part that lands a little out of place shows in the comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    std::ofstream(folder / "file", std::ios::binary) << bytes;
    platform::OutsideFileReader file(folder / "file");
    EXPECT_EQ(file.size(), bytes.size());
    // More parts than one system call takes, an empty one among them.
    std::string got(4000, '\0');
    std::vector<std::span<std::byte>> parts;
    // 2000 parts of two bytes each cover the 4000 bytes of got exactly, with no gap or overlap.
    for (std::size_t i = 0; i < 2000; ++i) parts.push_back(std::as_writable_bytes(std::span(got).subspan(2 * i, 2)));
    // The empty part must neither end the read early nor shift the bytes of the parts after it.
    parts.insert(parts.begin() + 3, std::span<std::byte>());
    EXPECT_EQ(file.read(parts), 4000u);
    EXPECT_EQ(got, bytes.substr(0, 4000));
    // The rest, then the end.
    std::string tail(2000, '\0');
    // The reader goes on where the first read stopped, at byte 4000 of 5000. The buffer has room
    // for 2000, so the returned count of 1000 is what tells that the file ended.
    EXPECT_EQ(file.read(std::as_writable_bytes(std::span(tail))), 1000u);
    EXPECT_EQ(tail.substr(0, 1000), bytes.substr(4000));
    try {
        // For a folder the constructor itself throws, before any read is tried.
        platform::OutsideFileReader opened(folder.path());
        ADD_FAILURE() << "opened a folder";
    } catch (const OutsideFileError& error) {
        EXPECT_EQ(error.kind(), OutsideFileError::Kind::notRegularFile);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
