#pragma once
// This test program run again under a virtual X display of its own
// (xvfb-run -a, one 1920 x 1080 x 24 screen), filtered to one test, with
// `environment` added to the xcb platform's. A start script announces the
// display and its authority file first, so the test can look at the child's
// windows from outside (the grab program) while the child runs.
//
//   XvfbChild child(folder.path(), "SuiteXvfbTest.Name", {{childVariable, folder.path().string()}});
//   ASSERT_TRUE(child.announced()) << testing::PrintToString(child.process.errorLines());
//   ChildProcess grab({.program = ..., .environment = child.onDisplay()});
#include "tests/FuzzmoorBuilder/ChildProcess.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {

class XvfbChild {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    /// Writes the start script into `folder` and starts the child; waits
    /// until it announces its display.
    XvfbChild(const std::filesystem::path& folder, const std::string& testFilter, Environment environment)
        : process(options(folder, testFilter, std::move(environment))) {
        const auto line = process.waitForOutputLine([](const std::string& l) { return l.rfind("[xvfb] ", 0) == 0; });
        if (!line) return;
        std::istringstream words(line->substr(7));
        words >> _display >> _authority;
    }

    bool announced() const { return !_display.empty(); }
    /// What a program needs to reach the child's display.
    Environment onDisplay() const {
        return {{"DISPLAY", _display}, {"XAUTHORITY", _authority}, {"QT_QPA_PLATFORM", "xcb"}};
    }

    ChildProcess process;

private:
    static ChildProcess::Options options(const std::filesystem::path& folder, const std::string& testFilter,
                                         Environment environment) {
        const auto script = folder / "start.sh";
        {
            std::ofstream(script) << "#!/bin/sh\nprintf '[xvfb] %s %s\\n' \"$DISPLAY\" \"$XAUTHORITY\"\nexec \"$@\"\n";
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        }
        environment.emplace_back("QT_QPA_PLATFORM", "xcb");
        environment.emplace_back("WAYLAND_DISPLAY", "");
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        return {.program = "xvfb-run",
                .arguments = {"-a", "-s", "-screen 0 1920x1080x24", script.string(), self, "--gtest_filter=" + testFilter},
                .environment = std::move(environment)};
    }

    std::string _display;
    std::string _authority;
};

}  // namespace fuzzmoor::test
