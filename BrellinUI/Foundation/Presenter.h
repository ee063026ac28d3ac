#pragma once
// How views ask the user something: alerts and confirmations, name prompts
// and file choosers, all without blocking. A request returns at once; the
// answer comes later, by callback, on the main thread. Nothing here ever runs
// a nested event loop.
//
// Views hold a Presenter& handed down to them: the application's QtPresenter,
// or the tests' FakePresenter, which records requests and answers them when
// the test says so.
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace brellin::ui {

struct AlertButton {
    enum class Role {
        accept,       // the default action
        destructive,  // does something that cannot be taken back
        reject,       // cancels; also what closing the alert does
    };
    std::string title;
    Role role = Role::accept;
    std::function<void()> action = {};
};

struct AlertRequest {
    std::string title;
    std::string text;
    /// One "OK" that accepts when empty.
    std::vector<AlertButton> buttons = {};
};

struct NamePromptRequest {
    std::string title;
    std::string text;
    std::string initialName = {};
    std::string acceptTitle = "OK";
    std::string cancelTitle = "Cancel";
    /// The label beside the field; none shows only `text`.
    std::string fieldLabel = {};
    /// The name typed, or nothing when cancelled.
    std::function<void(std::optional<std::string>)> done = {};
};

struct FileChooserRequest {
    /// An existing file, a file to write, or an existing folder (which may be made in the chooser).
    enum class Mode { open, save, folder };
    Mode mode = Mode::open;
    std::string title;
    /// The confirming button's title; empty: the platform's own.
    std::string acceptTitle = {};
    std::string directory = {};
    std::string suggestedName = {};
    /// Filters as "Rigs (*.fuzzmoor)"; none shows every file.
    std::vector<std::string> nameFilters = {};
    /// The chosen path, or nothing when cancelled.
    std::function<void(std::optional<std::string>)> done = {};
};

class Presenter {
public:
    virtual ~Presenter() = default;
    virtual void alert(AlertRequest request) = 0;
    virtual void promptForName(NamePromptRequest request) = 0;
    virtual void chooseFile(FileChooserRequest request) = 0;
};

/// Window-modal Qt dialogs over `parent`, opened with open(), each deleting
/// itself once answered.
class QtPresenter final : public Presenter {
public:
    explicit QtPresenter(QWidget* parent) : _parent(parent) {}
    void alert(AlertRequest request) override;
    void promptForName(NamePromptRequest request) override;
    void chooseFile(FileChooserRequest request) override;

private:
    QWidget* _parent;
};

}  // namespace brellin::ui
