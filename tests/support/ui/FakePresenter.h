#pragma once
// A presenter for view tests: it shows nothing, records every request, and
// answers one when the test says so, on the test's thread (the main thread).
//
//   FakePresenter presenter;
//   view.deleteSelected();                       // asks for a confirmation
//   ASSERT_EQ(presenter.alerts().size(), 1u);
//   presenter.press("Delete");                   // runs that button's action
#include "BrellinUI/Foundation/Presenter.h"

#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {

class FakePresenter final : public brellin::ui::Presenter {
public:
    void alert(brellin::ui::AlertRequest request) override { _alerts.push_back(std::move(request)); }
    void promptForName(brellin::ui::NamePromptRequest request) override { _prompts.push_back(std::move(request)); }
    void chooseFile(brellin::ui::FileChooserRequest request) override { _choosers.push_back(std::move(request)); }

    const std::vector<brellin::ui::AlertRequest>& alerts() const { return _alerts; }
    const std::vector<brellin::ui::NamePromptRequest>& prompts() const { return _prompts; }
    const std::vector<brellin::ui::FileChooserRequest>& choosers() const { return _choosers; }

    /// Presses the button titled `title` of the oldest open alert, which is
    /// then answered. Fails the test when there is no such button.
    void press(const std::string& title);
    /// Answers the oldest open name prompt: a name, or nothing for Cancel.
    void answerPrompt(std::optional<std::string> name);
    /// Answers the oldest open file chooser: a path, or nothing for Cancel.
    void answerChooser(std::optional<std::string> path);

private:
    std::vector<brellin::ui::AlertRequest> _alerts;
    std::vector<brellin::ui::NamePromptRequest> _prompts;
    std::vector<brellin::ui::FileChooserRequest> _choosers;
};

}  // namespace fuzzmoor::test
