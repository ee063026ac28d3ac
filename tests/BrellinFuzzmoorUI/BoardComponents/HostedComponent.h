#pragma once
// A board component in a window of its own, as any window that hosts one
// would show it; the window is closed (and deleted) when the test ends.
//
//   class MyTest : public test::HostedComponentTest {};
//   auto* editor = host<BoardEditorView>({900, 600}, fuzzmoor, 0, store, presenter);
//   grab(*editor, "start");
#include "BrellinUI/BrellinWindow.h"
#include "tests/support/ui/UiTest.h"

#include <QSize>
#include <QWidget>

#include <memory>
#include <utility>

namespace fuzzmoor::test {

class HostedComponentTest : public UiTest {
protected:
    ~HostedComponentTest() override {
        if (_window) _window->close();
        processEvents();
    }

    /// Makes the component in a fresh window whose content area is `size`.
    template <class View, class... Args>
    View* host(QSize size, Args&&... args) {
        if (_window) _window->close();
        _window = std::make_unique<brellin::ui::BrellinWindow>("Component", size.width(), size.height());
        View* made = nullptr;
        _window->open([&] {
            made = new View(std::forward<Args>(args)...);
            return made;
        });
        processEvents();
        return made;
    }
    QWidget* window() const { return _window ? _window->window() : nullptr; }

private:
    std::unique_ptr<brellin::ui::BrellinWindow> _window;
};

}  // namespace fuzzmoor::test
