// Documents handed to the application: each kind's outcome and alert, files
// that do not read (the log line after the alert), a FIFO that must not
// block, several documents one after another; the command line's documents;
// and the local socket a second start hands its documents over.
#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocument.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/State/BoardVersion.h"
#include "FuzzmoorBuilder/CommandLine.h"
#include "FuzzmoorBuilder/SingleInstance.h"
#include "tests/BrellinFuzzmoor/RigLibrary/RigLibraryFixtures.h"
#include "tests/BrellinFuzzmoor/State/RecordSamples.h"
#include "tests/BrellinFuzzmoorUI/MainWindow/WindowedApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalServer>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fuzzmoor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Adds to the windowed application what the tests below share: files written into the test's own
// folder, and a rig count taken once the library has settled. Growth is always measured against a
// count taken earlier in the test, so what the library holds at the start does not matter.
class DocumentOpeningTest : public WindowedAppTest {
protected:
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = folders / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete when its path is returned. Writing the same name again replaces the
        // old content.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string archiveOf(int rigs) {
        std::vector<RigEntry> entries;
        // Entry n gets n + 1 as its second argument, so three rigs use 1, 2 and 3. archiveOf(1)
        // and archiveOf(3) begin with the same entry, and the tests still expect each archive to
        // add its full number of rigs.
        for (int n = 0; n < rigs; ++n) entries.push_back(sampleEntry("Handed " + std::to_string(n), static_cast<std::uint8_t>(n + 1)));
        return FuzzmoorDocument(entries).data();
    }
    size_t rigCount() {
        // An import may still be in progress when openDocument returns; counting without settling
        // first could miss its rigs.
        settle(delegate().library(), rig.main);
        return delegate().library().entries().size();
    }
};

TEST_F(DocumentOpeningTest, EachKindOfDocumentHasItsOutcomeAndItsAlert) {
    // A case without a title expects no alert at all, and its text is then not looked at.
    struct Case {
        std::string why;
        std::string bytes;
        size_t added;
        std::optional<std::string> title;
        std::string text;
    };
    const Case cases[] = {
        {"a board", FuzzmoorDocument(BoardVersion(sampleId(5), "Board", dateAt(1.0), fullRig().boards.front())).data(), 0,
         "Board Document", "This file is a single board. Open a rig, then load the board from the board editor's Versions menu."},
        {"an archive without rigs", archiveOf(0), 0, std::nullopt, ""},
        {"one rig", archiveOf(1), 1, "Rig Imported", "Added 1 rig to your library. Select it in the Rigs sidebar to load it."},
        {"three rigs", archiveOf(3), 3, "Rigs Imported", "Added 3 rigs to your library. Select one in the Rigs sidebar to load it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Counted anew for each case because the library keeps what earlier cases added: from N
        // rigs, the one-rig case leads to N + 1 and the three-rig case to N + 4.
        const size_t before = rigCount();
        delegate().openDocument(write("document.fuzzmoor", c.bytes));
        EXPECT_EQ(rigCount(), before + c.added);
        if (!c.title) {
            EXPECT_TRUE(presenter.alerts().empty());
            continue;
        }
        // Fatal on failure, since the next lines index the first alert.
        ASSERT_EQ(presenter.alerts().size(), 1u);
        EXPECT_EQ(presenter.alerts()[0].title, *c.title);
        EXPECT_EQ(presenter.alerts()[0].text, c.text);
        // Pressing the button takes the alert off the presenter's list, which the next case needs
        // to find empty.
        presenter.press("OK");
    }
}

TEST_F(DocumentOpeningTest, AFileThatDoesNotReadIsToldAndLoggedOnceTheAlertHasClosed) {
    const fs::path fifo = folders / "pipe.fuzzmoor";
    // Nothing ever opens this pipe for writing, so a plain blocking open for reading would wait
    // forever and hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string why;
        fs::path path;
    } cases[] = {
        {"truncated", write("broken.fuzzmoor", R"({"version": 1, "kind": "rigs", "rigs": {"ri)")},
        {"a FIFO, which must not block", fifo},
        {"missing", folders / "gone.fuzzmoor"},
    };
    const size_t before = rigCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        delegate().openDocument(c.path);
        ASSERT_EQ(presenter.alerts().size(), 1u);
        EXPECT_EQ(presenter.alerts()[0].title, "Couldn’t Open File");
        EXPECT_EQ(presenter.alerts()[0].text, "“" + c.path.filename().string() + "” is not a readable Fuzzmoor document.");
        // Counts the lines that start with the prefix; rfind from position 0 matches only at the
        // very start. A count is compared because lines from earlier cases stay in the log.
        const auto logged = [&] {
            const auto lines = rig.log.lines();
            return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.rfind("[FuzzmoorBuilder] open document failed: ", 0) == 0;
            });
        };
        // Taken while the alert is still open. A line written before the press would already be
        // included here, and the expected growth of one would then fail.
        const auto linesBefore = logged();
        presenter.press("OK");
        EXPECT_EQ(logged(), linesBefore + 1) << "the line once the alert has closed";
    }
    EXPECT_EQ(rigCount(), before);
}

TEST_F(DocumentOpeningTest, SeveralDocumentsAreOpenedInOrderEachAlertWaitingForTheOneBefore) {
    const fs::path one = write("one.fuzzmoor", archiveOf(1));
    const fs::path two = write("two.fuzzmoor", archiveOf(2));
    const size_t before = rigCount();
    // The missing file stands in the middle to show that a failure does not end the sequence: its
    // alert takes its turn and the third document still opens.
    delegate().openDocuments({one, folders / "gone.fuzzmoor", two});
    ASSERT_EQ(presenter.alerts().size(), 1u);
    EXPECT_EQ(presenter.alerts()[0].title, "Rig Imported");
    EXPECT_EQ(rigCount(), before + 1) << "the next waits for the alert";
    presenter.press("OK");
    ASSERT_EQ(presenter.alerts().size(), 1u);
    EXPECT_EQ(presenter.alerts()[0].title, "Couldn’t Open File");
    presenter.press("OK");
    ASSERT_EQ(presenter.alerts().size(), 1u);
    EXPECT_EQ(presenter.alerts()[0].title, "Rigs Imported");
    // One rig from the first document, none from the missing one and two from the last make three.
    EXPECT_EQ(rigCount(), before + 3);
    presenter.press("OK");
    EXPECT_TRUE(presenter.alerts().empty());
}

TEST(CommandLineDocumentsTest, ArgumentsNamingSomethingThatExistsAreDocuments) {
    const TempFolder folder;
    const fs::path document = folder / "a.fuzzmoor";
    std::ofstream(document) << "{}";
    // One bad argument refuses the whole line, even beside a document that exists and a known
    // option.
    const CommandLine line = CommandLine::parse({document.string(), "--headless", "-"});
    EXPECT_EQ(line.action, CommandLine::Action::refuse) << "a lone dash is no file";
    const CommandLine good = CommandLine::parse({document.string(), "--headless"});
    EXPECT_EQ(good.action, CommandLine::Action::run);
    EXPECT_TRUE(good.headless);
    EXPECT_EQ(good.documents, std::vector<std::string>{document.string()});
    const CommandLine missing = CommandLine::parse({(folder / "missing.fuzzmoor").string()});
    EXPECT_EQ(missing.action, CommandLine::Action::refuse);
    // The refused argument is kept as it was given, so it can be named to the user.
    EXPECT_EQ(missing.refused, (folder / "missing.fuzzmoor").string());
}

// Plays both starts inside one process: the first listens on the test's thread, the second hands
// over from a thread of its own.
class SingleInstanceTest : public UiTest {
protected:
    /// A name of this test's own, so that a running application is never disturbed.
    const std::string name = "org.fuzzmoor.builder-test-" + std::to_string(::getpid()) + "-" +
                             testing::UnitTest::GetInstance()->current_test_info()->name();

    /// Hands `documents` over from another thread (a second start) while this
    /// thread runs Qt's events as the first start's loop would.
    bool handOverWhileServing(const std::vector<fs::path>& documents, std::chrono::milliseconds wait) {
        // Atomic because the loop below reads it while the other thread sets it. `taken` needs no
        // such care, as it is read only after the join.
        std::atomic<bool> done{false};
        bool taken = false;
        std::thread second([&] {
            taken = SingleInstance::handOver(name, documents, wait);
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + 60s;  // only a hang reaches it
        while (!done && std::chrono::steady_clock::now() < deadline) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The thread uses this function's locals by reference, and destroying a std::thread that
        // was not joined ends the program, so it is joined even after the deadline.
        second.join();
        return taken;
    }
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsDocumentsToTheFirstAsAbsolutePaths) {
    // An empty second argument adds neither a suffix nor a trailing dash.
    EXPECT_EQ(SingleInstance::nameFor(1000, ""), "org.fuzzmoor.builder-1000");
    EXPECT_EQ(SingleInstance::nameFor(1000, ":99"), "org.fuzzmoor.builder-1000-:99");
    EXPECT_FALSE(SingleInstance::handOver(name, {}, 200ms)) << "nobody listens yet";
    SingleInstance first;
    std::vector<std::vector<fs::path>> received;
    // The callback runs while handOverWhileServing processes events, so both hand-overs have been
    // recorded by the time the vector is checked.
    ASSERT_TRUE(first.listen(name, [&](std::vector<fs::path> documents) { received.push_back(std::move(documents)); }));
    EXPECT_TRUE(handOverWhileServing({"relative.fuzzmoor", "/abs/rigs.fuzzmoor"}, 10s));
    EXPECT_TRUE(handOverWhileServing({}, 10s));
    ASSERT_EQ(received.size(), 2u);
    // A relative path means something only in the folder of the start that was given it, so it is
    // resolved before it is sent; an absolute one arrives unchanged.
    EXPECT_EQ(received[0], (std::vector<fs::path>{fs::absolute("relative.fuzzmoor"), "/abs/rigs.fuzzmoor"}));
    EXPECT_TRUE(received[1].empty()) << "a bare second start only raises the window";
}

TEST_F(SingleInstanceTest, ASocketNobodyAnswersIsStaleAndTheStartThatFindsItBecomesTheFirst) {
    // A listener that never answers: its loop is never run.
    QLocalServer hung;
    ASSERT_TRUE(hung.listen(QString::fromStdString(name)));
    // Called directly and not through handOverWhileServing, which would run the events that let
    // the server react. The connection can be made, but no answer comes, so the call gives up
    // after its 300 ms.
    EXPECT_FALSE(SingleInstance::handOver(name, {"/abs/x.fuzzmoor"}, 300ms));
    hung.close();
    // A socket left behind by a start that ended without removing it.
    QLocalServer leftBehind;
    // Socket options count only when they are set before listen.
    leftBehind.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(leftBehind.listen(QString::fromStdString(name)));
    SingleInstance first;
    std::vector<std::vector<fs::path>> received;
    // The name is still taken by the socket above, so listen must replace it to succeed. The
    // hand-over that follows shows that connections now reach this listener.
    ASSERT_TRUE(first.listen(name, [&](std::vector<fs::path> documents) { received.push_back(std::move(documents)); }));
    EXPECT_TRUE(handOverWhileServing({"/abs/y.fuzzmoor"}, 10s));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::vector<fs::path>{"/abs/y.fuzzmoor"});
}

}  // namespace
}  // namespace fuzzmoor::test
