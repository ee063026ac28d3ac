#pragma once
// The settings sheet: a second home for the engine settings and the input
// picker, made as the header makes them ("Engine", then "Input"), with
// "Done" to close. It keeps nothing of its own: its engine settings start
// from the engine's values each time it opens. No control of the window
// opens it; the window's state does.
#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;

namespace brellin::ui {
class Presenter;
}

namespace fuzzmoor {
class Fuzzmoor;
}

namespace fuzzmoor::ui {

class EngineConfigView;
class InputPicker;

class SettingsSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 560;
    static constexpr int sheetHeight = 300;

    struct Options {
        std::function<std::optional<double>()> hardwareSampleRate;
        bool hasInputEnabler = false;
        std::function<void()> onConfigApplied;
        std::function<void(int selection)> onChooseInput;
    };

    SettingsSheet(std::shared_ptr<Fuzzmoor> fuzzmoor, brellin::ui::Presenter& presenter, Options options,
                  QWidget* parent = nullptr);
    ~SettingsSheet() override;

    EngineConfigView* engineConfigView() const { return _config; }
    InputPicker* inputPicker() const { return _picker; }
    QPushButton* doneButton() const { return _done; }

private:
    EngineConfigView* _config;
    InputPicker* _picker;
    QPushButton* _done;
};

}  // namespace fuzzmoor::ui
