// The microphone permission's answer: given once, on the main thread, only
// after the request has returned, and following the status the test hook sets.
#include "BrellinFuzzmoor/Board/MicrophonePermission.h"
#include "Platform/MainExecutor.h"
#include "tests/support/DrainedMainExecutor.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace fuzzmoor::test {
namespace {

namespace permission = MicrophonePermission;

/// Puts the platform's status back whatever the test set.
struct StatusHook {
    explicit StatusHook(std::optional<permission::Status> status) { permission::setStatusForTesting(status); }
    ~StatusHook() { permission::setStatusForTesting(std::nullopt); }
};

struct RequestCase {
    const char* name;
    std::optional<permission::Status> set;  ///< none: the platform's own
    bool authorizedBefore;
    bool granted;
    permission::Status after;
};

TEST(MicrophonePermissionTest, AnswersOnceOnTheMainThreadAfterTheRequestHasReturned) {
    const RequestCase cases[] = {
        {"linux", std::nullopt, true, true, permission::Status::authorized},
        {"authorized", permission::Status::authorized, true, true, permission::Status::authorized},
        {"denied", permission::Status::denied, false, false, permission::Status::denied},
        {"restricted", permission::Status::restricted, false, false, permission::Status::restricted},
        // Asking settles an open question; there is no one to ask, so access is given.
        {"notDetermined", permission::Status::notDetermined, false, true, permission::Status::authorized},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrainedMainExecutor main;
        StatusHook hook(c.set);
        EXPECT_EQ(permission::isAuthorized(), c.authorizedBefore);

        struct Answer {
            bool granted;
            bool onMainThread;
        };
        std::vector<Answer> answers;
        permission::request([&answers](bool granted) { answers.push_back({granted, platform::isMainThread()}); });
        EXPECT_TRUE(answers.empty()) << "answered from within request()";

        main.drain();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].granted, c.granted);
        EXPECT_TRUE(answers[0].onMainThread);
        EXPECT_EQ(permission::status(), c.after);
        EXPECT_EQ(permission::isAuthorized(), c.after == permission::Status::authorized);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
