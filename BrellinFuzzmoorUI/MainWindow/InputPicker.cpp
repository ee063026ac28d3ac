/*
 * Fills a combo box whose entries carry their selection number as item data, so lookups go by that
 * number and not by title or position. A refill, a user's choice and a change of the rig's source
 * all end in showSource(), which sets the shown entry from the source.
 */
#include "BrellinFuzzmoorUI/MainWindow/InputPicker.h"

#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QSignalBlocker>

#include <utility>

namespace fuzzmoor::ui {

InputPicker::InputPicker(std::shared_ptr<Fuzzmoor> fuzzmoor, bool hasEnabler, std::function<void(int)> onChoose,
                         QWidget* parent)
    : QComboBox(parent), _fuzzmoor(std::move(fuzzmoor)), _hasEnabler(hasEnabler), _onChoose(std::move(onChoose)),
      _subscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()) {
    setAccessibleName("Input");
    QPalette white = palette();
    white.setColor(QPalette::ButtonText, Qt::white);
    setPalette(white);
    refreshItems();
    // activated comes from the user's picks, not from setCurrentIndex(), so showing the source
    // cannot call choose() again.
    connect(this, &QComboBox::activated, this, &InputPicker::choose);
    _subscriptions->observe(_fuzzmoor->inputSource, [this](const InputSource&) { showSource(); });
}

InputPicker::~InputPicker() = default;

void InputPicker::refreshItems() {
    _items = inputPickerItems(_fuzzmoor->engine()->numInputChannels(), _hasEnabler);
    // Adding to an emptied box makes its first entry current; blocked, that passing state is not
    // signalled.
    const QSignalBlocker quiet(this);
    clear();
    for (const InputPickerItem& item : _items) addItem(QString::fromStdString(item.title), item.selection);
    showSource();
}

std::optional<int> InputPicker::shownSelection() const {
    // With no current entry, toInt() would give 0, which looks like a real selection.
    if (currentIndex() < 0) return std::nullopt;
    return itemData(currentIndex()).toInt();
}

void InputPicker::choose(int index) {
    if (index < 0 || index >= count()) return;
    const int selection = itemData(index).toInt();
    if (_onChoose) _onChoose(selection);
    // Qt has already moved the box to the picked entry; this undoes it unless the callback
    // switched the source.
    showSource();
}

void InputPicker::showSource() {
    const QSignalBlocker quiet(this);
    // -1 where the rig plays a channel this engine does not offer.
    setCurrentIndex(findData(inputSelection(_fuzzmoor->inputSource.get())));
}

}  // namespace fuzzmoor::ui
