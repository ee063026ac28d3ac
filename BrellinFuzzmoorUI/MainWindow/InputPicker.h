#pragma once
// The input-source picker of the header and the settings sheet: "Test Loop"
// and the engine's input channels (or "Live Input" when something can enable
// one). It always shows the rig's current source: a choice is handed on and
// the picker goes back to what the rig plays until the rig switches, since a
// live channel waits for the microphone permission and a channel the engine
// lacks may never come.
#include "BrellinFuzzmoorUI/MainWindow/HeaderRules.h"

#include <QComboBox>

#include <functional>
#include <memory>
#include <vector>

namespace brellin::ui {
class ViewSubscriptions;
}

namespace fuzzmoor {
class Fuzzmoor;
}

namespace fuzzmoor::ui {

class InputPicker final : public QComboBox {
    Q_OBJECT

public:
    InputPicker(std::shared_ptr<Fuzzmoor> fuzzmoor, bool hasEnabler, std::function<void(int selection)> onChoose,
                QWidget* parent = nullptr);
    ~InputPicker() override;

    /// The items again from the engine's input count (after a new layout).
    void refreshItems();
    const std::vector<InputPickerItem>& items() const { return _items; }
    /// The selection of the item shown; none when the source has no item.
    std::optional<int> shownSelection() const;
    /// What picking item `index` does.
    void choose(int index);

private:
    void showSource();

    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    bool _hasEnabler;
    std::function<void(int)> _onChoose;
    std::vector<InputPickerItem> _items;
    std::unique_ptr<brellin::ui::ViewSubscriptions> _subscriptions;
};

}  // namespace fuzzmoor::ui
