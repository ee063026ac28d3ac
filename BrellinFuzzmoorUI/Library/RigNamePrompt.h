#pragma once
// The one question every rig command asks for a name: the host keeps at most
// one request, shows it through the presenter's name prompt, and hands the
// trimmed, non-empty name to the request's callback on the main thread. The
// prompt knows nothing of rigs.
//
//   RigNamePromptHost prompts(presenter);
//   prompts.set({platform::Uuid::random(), "Rename Rig", entry.name(), "Rename",
//                [&](std::string name) { store.rename(entry, name); }});
#include "Platform/Uuid.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brellin::ui {
class Presenter;
}

namespace fuzzmoor::ui {

struct RigNamePrompt {
    /// Every request is made with a fresh id; a new id is what resets the field.
    platform::Uuid id;
    std::string title;
    std::string initialText;
    /// The confirming button's title, shown as it is.
    std::string confirmLabel;
    /// Receives the confirmed name, trimmed and never empty.
    std::function<void(std::string)> onCommit;
};

/// `text` without the Unicode white space and line breaks at both ends (inner
/// spaces kept as typed); none when nothing is left.
std::optional<std::string> trimmedRigName(std::string_view text);

class RigNamePromptHost {
public:
    explicit RigNamePromptHost(brellin::ui::Presenter& presenter);
    ~RigNamePromptHost();
    RigNamePromptHost(const RigNamePromptHost&) = delete;
    RigNamePromptHost& operator=(const RigNamePromptHost&) = delete;

    /// Shows `prompt`, its field holding its initial text. The same id stored
    /// again only replaces the request (title and callback): the prompt on
    /// screen keeps what was typed.
    void set(RigNamePrompt prompt);
    /// Withdraws the request; an answer to its prompt then does nothing.
    void clear();
    const std::optional<RigNamePrompt>& current() const { return _current; }
    /// Called with a request's id once its prompt has closed by any route
    /// (confirmed, blank or cancelled), after the request is gone and before
    /// its callback runs; a window resets its own record of the prompt here.
    void setOnClosed(std::function<void(const platform::Uuid&)> onClosed) { _onClosed = std::move(onClosed); }

    /// The field's label and the cancelling button's title.
    static constexpr std::string_view fieldLabel = "Name";
    static constexpr std::string_view cancelTitle = "Cancel";

private:
    void answered(const platform::Uuid& id, std::optional<std::string> typed);

    brellin::ui::Presenter& _presenter;
    std::optional<RigNamePrompt> _current;
    std::function<void(const platform::Uuid&)> _onClosed;
    // Tells an answer that arrives after the host has gone to do nothing.
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};

}  // namespace fuzzmoor::ui
