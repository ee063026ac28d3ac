/*
 * Plays the user's side of alerts, name prompts and file choosers in tests. Each answer takes the
 * oldest request from its queue and runs the stored callback, if one is set, before returning.
 * Answering an empty queue records a test failure and does nothing else.
 */
#include "tests/support/ui/FakePresenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace fuzzmoor::test {

void FakePresenter::press(const std::string& title) {
    if (_alerts.empty()) {
        ADD_FAILURE() << "no alert is open to press \"" << title << "\"";
        return;
    }
    // Taken out of the queue before its action runs, since an action may open another alert and
    // grow the vector. A title that matches no button still uses the alert up.
    brellin::ui::AlertRequest alert = std::move(_alerts.front());
    _alerts.erase(_alerts.begin());
    const auto button = std::find_if(alert.buttons.begin(), alert.buttons.end(),
                                     [&](const brellin::ui::AlertButton& b) { return b.title == title; });
    if (button == alert.buttons.end()) {
        if (alert.buttons.empty() && title == "OK") return;  // the default button
        ADD_FAILURE() << "the alert \"" << alert.title << "\" has no button \"" << title << "\"";
        return;
    }
    if (button->action) button->action();
}

void FakePresenter::answerPrompt(std::optional<std::string> name) {
    if (_prompts.empty()) {
        ADD_FAILURE() << "no name prompt is open";
        return;
    }
    brellin::ui::NamePromptRequest prompt = std::move(_prompts.front());
    _prompts.erase(_prompts.begin());
    if (prompt.done) prompt.done(std::move(name));
}

void FakePresenter::answerChooser(std::optional<std::string> path) {
    if (_choosers.empty()) {
        ADD_FAILURE() << "no file chooser is open";
        return;
    }
    brellin::ui::FileChooserRequest chooser = std::move(_choosers.front());
    _choosers.erase(_choosers.begin());
    if (chooser.done) chooser.done(std::move(path));
}

}  // namespace fuzzmoor::test
