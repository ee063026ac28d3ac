#pragma once
// The presenter the main window's views are made with, before the window
// exists: the tests' presenter when they hand one in, else Qt dialogs over
// whatever the window is when a question comes. Main thread.
#include "BrellinUI/Foundation/Presenter.h"

#include <functional>
#include <memory>
#include <utility>

class QWidget;

namespace fuzzmoor {

/// The presenter the window's views were made with: the tests' when they hand
/// one in, else dialogs over the main window as it is now.
class WindowPresenter final : public brellin::ui::Presenter {
public:
    WindowPresenter(brellin::ui::Presenter* injected, std::function<QWidget*()> parent)
        : _injected(injected), _parent(std::move(parent)) {}

    void alert(brellin::ui::AlertRequest request) override { target().alert(std::move(request)); }
    void promptForName(brellin::ui::NamePromptRequest request) override { target().promptForName(std::move(request)); }
    void chooseFile(brellin::ui::FileChooserRequest request) override { target().chooseFile(std::move(request)); }

private:
    brellin::ui::Presenter& target() {
        if (_injected != nullptr) return *_injected;
        QWidget* parent = _parent();
        if (!_qt || parent != _qtParent) {
            _qt = std::make_unique<brellin::ui::QtPresenter>(parent);
            _qtParent = parent;
        }
        return *_qt;
    }

    brellin::ui::Presenter* _injected;
    std::function<QWidget*()> _parent;
    std::unique_ptr<brellin::ui::QtPresenter> _qt;
    QWidget* _qtParent = nullptr;
};

}  // namespace fuzzmoor
