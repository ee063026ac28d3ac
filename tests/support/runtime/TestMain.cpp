#include "Platform/FlushToZero.h"
#include "Platform/RealtimeThread.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig and the D-Bus client Qt opens keep allocations for the life of
// the process; the leak check at exit would blame every test that draws text.
// The C library's newlocale keeps the LOCPATH search list it builds (the
// German-locale fixture sets LOCPATH) for as long as the locale data it found.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:__argz_add_sep\n";
}
#endif

namespace {

// Every test leaves the test thread as it found it. A per-thread mode left on
// (flush-to-zero, a rounding mode, the real-time mark, the allocation guard's
// mark) changes the arithmetic or the checks of whatever runs next in the same
// process, so the fault would show far from its cause and only in some orders.
// The test that leaves one behind fails here, and the thread is put back so
// the tests after it are judged on their own.
class ThreadModeCheck final : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override {
        std::fegetenv(&_environment);
        _rounding = std::fegetround();
        _flushToZero = platform::isFlushToZeroEnabled();
        _realtime = platform::isRealtimeThread();
        _guarded = fuzzmoor::test::AllocationGuard::isThisThreadMarked();
    }

    // Runs while the test is still the current one (end listeners run in
    // reverse order of registration, ahead of the printer), so a failure
    // added here is the test's own.
    void OnTestEnd(const testing::TestInfo&) override {
        if (platform::isFlushToZeroEnabled() != _flushToZero)
            ADD_FAILURE() << "the test changed flush-to-zero for the test thread and left it so";
        if (std::fegetround() != _rounding)
            ADD_FAILURE() << "the test changed the rounding mode of the test thread and left it so";
        if (platform::isRealtimeThread() != _realtime)
            ADD_FAILURE() << "the test changed the real-time mark of the test thread and left it so";
        if (fuzzmoor::test::AllocationGuard::isThisThreadMarked() != _guarded)
            ADD_FAILURE() << "the test changed the allocation guard's mark of the test thread and left it so";
        std::fesetenv(&_environment);
        platform::setRealtimeThreadMark(_realtime);
        fuzzmoor::test::AllocationGuard::markThisThread(_guarded);
    }

private:
    std::fenv_t _environment{};
    int _rounding = 0;
    bool _flushToZero = false;
    bool _realtime = false;
    bool _guarded = false;
};

// No test may touch the user's own files: the data and configuration
// folders of the whole run are a fresh temporary folder, removed at exit.
std::filesystem::path& privateHome() {
    static std::filesystem::path path;
    return path;
}

void removePrivateHome() {
    std::error_code ignored;
    if (!privateHome().empty()) std::filesystem::remove_all(privateHome(), ignored);
}

// A death test's child runs this program again with the parent's environment,
// so it already points at the parent's folder; it must not make (and, dying
// without running exit handlers, leave behind) one of its own.
bool isDeathTestChild(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--gtest_internal_run_death_test")) return true;
    return false;
}

void usePrivateFolders() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzzmoor-test-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp for the tests' data folder");
        std::exit(1);
    }
    privateHome() = pattern;
    const std::filesystem::path data = privateHome() / "data";
    const std::filesystem::path configuration = privateHome() / "config";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(configuration);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", configuration.c_str(), 1);
    std::atexit(removePrivateHome);
}

}  // namespace

int main(int argc, char** argv) {
    // The engine and the platform start threads; the fork-then-exec death test
    // style is the one that stays correct with threads alive.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!isDeathTestChild(argc, argv)) usePrivateFolders();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ThreadModeCheck);
    return RUN_ALL_TESTS();
}
