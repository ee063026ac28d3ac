#pragma once
// The fixture of every view test: one Qt application for the whole process
// (house style, offscreen, pixel ratio 1), a fresh main executor on a manual
// clock per test (polls move on by `main().advance(100ms)`, never by a
// sleep), and grabs that always leave their picture in
// <build>/ui-artifacts/<Suite>.<Test>.<name>.png for a person to look at.
//
//   TEST_F(KnobViewTest, Repaints) {
//       ParameterKnob knob("Drive", node, {1, 20});
//       show(knob, {70, 90});
//       const QImage picture = grab(knob, "start");
//   }
#include "tests/support/DrainedMainExecutor.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSize>

#include <filesystem>
#include <string>

class QApplication;
class QWidget;

namespace fuzzmoor::test {

/// The process's one application, made on first use on the calling thread.
QApplication& uiApplication();

/// Where the grabs go.
std::filesystem::path uiArtifactsFolder();

class UiTest : public testing::Test {
protected:
    UiTest();
    ~UiTest() override;

    DrainedMainExecutor& main() { return _main; }

    /// Sizes `widget` to `size`, shows it and lets Qt lay it out and paint.
    void show(QWidget& widget, QSize size);
    /// Delivers what Qt has queued: paints, layouts, posted events, deferred deletions.
    static void processEvents();
    /// The widget's pixels as drawn now, also written as a PNG named after the test and `name`.
    QImage grab(QWidget& widget, const std::string& name);

private:
    DrainedMainExecutor _main;
};

}  // namespace fuzzmoor::test
