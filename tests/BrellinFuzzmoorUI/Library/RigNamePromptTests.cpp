// The one name prompt of the rig commands: what it shows, which request an
// answer reaches, and when the field starts afresh.
#include "BrellinFuzzmoorUI/Library/RigNamePrompt.h"
#include "BrellinUI/Foundation/Presenter.h"
#include "tests/support/ui/FakePresenter.h"
#include "tests/support/ui/UiTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using fuzzmoor::ui::RigNamePrompt;
using fuzzmoor::ui::RigNamePromptHost;

class RigNamePromptTest : public UiTest {
protected:
    RigNamePrompt request(std::string title, std::string initial, std::string confirm = "Save") {
        return {platform::Uuid::random(), std::move(title), std::move(initial), std::move(confirm),
                [this](std::string name) { committed.push_back(std::move(name)); }};
    }

    FakePresenter presenter;
    RigNamePromptHost host{presenter};
    std::vector<std::string> committed;
};

TEST_F(RigNamePromptTest, ShowsTheRequestAndCommitsOnlyATrimmedName) {
    host.set(request("Duplicate Rig", "Glide copy", "Duplicate"));
    ASSERT_EQ(presenter.prompts().size(), 1u);
    const brellin::ui::NamePromptRequest& shown = presenter.prompts()[0];
    EXPECT_EQ(shown.title, "Duplicate Rig");
    EXPECT_EQ(shown.text, "") << "no message";
    EXPECT_EQ(shown.initialName, "Glide copy");
    EXPECT_EQ(shown.acceptTitle, "Duplicate");
    EXPECT_EQ(shown.cancelTitle, "Cancel");
    EXPECT_EQ(shown.fieldLabel, "Name");
    presenter.answerPrompt("  My Glide \n");
    EXPECT_EQ(committed, std::vector<std::string>{"My Glide"});
    EXPECT_FALSE(host.current().has_value());

    // Cancel and an all-blank confirmation call nothing and clear the request.
    for (const std::optional<std::string>& answer : {std::optional<std::string>(), std::optional<std::string>(" \t\n")}) {
        host.set(request("Rename Rig", "Glide"));
        presenter.answerPrompt(answer);
        EXPECT_FALSE(host.current().has_value());
    }
    EXPECT_EQ(committed.size(), 1u);
}

TEST_F(RigNamePromptTest, ANewIdStartsFromItsOwnTextAndTheSameIdKeepsTheTyping) {
    host.set(request("First", "one"));
    // Another request while the first is shown: a prompt of its own with its
    // own initial text; the first one's answer then reaches nobody.
    host.set(request("Second", "two"));
    ASSERT_EQ(presenter.prompts().size(), 2u);
    EXPECT_EQ(presenter.prompts()[1].initialName, "two");
    presenter.answerPrompt("typed into the first");
    EXPECT_TRUE(committed.empty());
    ASSERT_TRUE(host.current().has_value());
    EXPECT_EQ(host.current()->title, "Second");

    // The same id stored again replaces the request but shows nothing new:
    // the prompt on screen keeps what was typed, and answers the new callback.
    RigNamePrompt again = *host.current();
    again.title = "Second, retitled";
    again.initialText = "never shown";
    std::vector<std::string> replaced;
    again.onCommit = [&](std::string name) { replaced.push_back(std::move(name)); };
    host.set(again);
    EXPECT_EQ(presenter.prompts().size(), 1u);
    presenter.answerPrompt("kept");
    EXPECT_EQ(replaced, std::vector<std::string>{"kept"});
    EXPECT_TRUE(committed.empty());
}

TEST_F(RigNamePromptTest, TheDialogReadsNameConfirmLabelAndCancel) {
    QWidget window;
    show(window, {400, 300});
    brellin::ui::QtPresenter qtPresenter(&window);
    RigNamePromptHost qtHost(qtPresenter);
    qtHost.set(request("Rename Rig", "Glide", "Rename Now"));
    processEvents();
    auto* dialog = window.findChild<QInputDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Rename Rig");
    EXPECT_EQ(dialog->labelText().toStdString(), "Name");
    EXPECT_EQ(dialog->textValue().toStdString(), "Glide");
    std::vector<std::string> buttons;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) buttons.push_back(button->text().toStdString());
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, (std::vector<std::string>{"Cancel", "Rename Now"}));
    grab(*dialog, "prompt");
    dialog->setTextValue("  Wall Two ");
    dialog->accept();
    processEvents();
    EXPECT_EQ(committed, std::vector<std::string>{"Wall Two"});
}

}  // namespace
}  // namespace fuzzmoor::test
