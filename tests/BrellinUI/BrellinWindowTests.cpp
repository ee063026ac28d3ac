// The window wrapper: one window at a time, a close of its own never reported
// back, a user's close forgotten, and a window handed over to Qt when the
// wrapper goes while it is open.
#include "BrellinUI/BrellinWindow.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <memory>

namespace fuzzmoor::test {
namespace {

using brellin::ui::BrellinWindow;

class BrellinWindowTest : public UiTest {
protected:
    static int visibleWindowsTitled(const QString& title) {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->windowTitle() == title) ++count;
        return count;
    }
    static QWidget* label(const char* text) { return new QLabel(text); }
};

TEST_F(BrellinWindowTest, OpensItsContentCentredInAWindowOfExactlyItsSize) {
    BrellinWindow wrapper("Scope", 640, 360);
    EXPECT_EQ(wrapper.window(), nullptr);
    wrapper.open([] { return label("one"); });
    processEvents();
    QWidget* window = wrapper.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Scope");
    EXPECT_EQ(window->size(), QSize(640, 360));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->geometry().center(), available.center());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint) && flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_NE(window->findChild<QLabel*>(), nullptr);
    wrapper.close();
}

TEST_F(BrellinWindowTest, OpenCloseAndTheUsersClose) {
    BrellinWindow wrapper("Log", 300, 200);
    wrapper.open([] { return label("first"); });
    QPointer<QWidget> first = wrapper.window();

    // Open on an open wrapper: the new window replaces the old one.
    wrapper.open([] { return label("second"); });
    processEvents();
    QPointer<QWidget> second = wrapper.window();
    EXPECT_TRUE(first.isNull()) << "the old window is gone";
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(visibleWindowsTitled("Log"), 1);

    // The wrapper's own close, twice.
    wrapper.close();
    processEvents();
    EXPECT_EQ(wrapper.window(), nullptr);
    EXPECT_TRUE(second.isNull());
    EXPECT_NO_FATAL_FAILURE(wrapper.close());
    EXPECT_EQ(visibleWindowsTitled("Log"), 0);

    // The user closes the window: the wrapper forgets it, and opens afresh.
    wrapper.open([] { return label("third"); });
    QPointer<QWidget> third = wrapper.window();
    third->close();
    EXPECT_EQ(wrapper.window(), nullptr);
    processEvents();
    EXPECT_TRUE(third.isNull()) << "deleted once its close is over";
    wrapper.open([] { return label("fourth"); });
    ASSERT_NE(wrapper.window(), nullptr);
    EXPECT_EQ(wrapper.window()->size(), QSize(300, 200));
    EXPECT_EQ(wrapper.window()->geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    wrapper.close();
}

TEST_F(BrellinWindowTest, AWrapperThatGoesLeavesItsOpenWindowOnScreenUntilTheUserClosesIt) {
    QPointer<QWidget> window;
    {
        auto wrapper = std::make_unique<BrellinWindow>("Orphan", 200, 100);
        wrapper->open([] { return label("kept"); });
        window = wrapper->window();
    }
    processEvents();
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    window->close();
    processEvents();
    EXPECT_TRUE(window.isNull());
}

}  // namespace
}  // namespace fuzzmoor::test
