/*
 * Builds a row of checkable push buttons whose ids in an exclusive QButtonGroup are their
 * positions in the titles, so an id and an index are the same number throughout. The group itself
 * holds the selection; no separate index is stored. A click reaches the owner through the group's
 * idClicked, while the tint hangs on each button's own toggled signal and so also follows a
 * selection made by code.
 */
#include "BrellinUI/Foundation/SegmentedControl.h"

#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>

namespace brellin::ui {

SegmentedControl::SegmentedControl(std::vector<std::string> titles, QWidget* parent)
    : QWidget(parent), _group(new QButtonGroup(this)) {
    _group->setExclusive(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto* segment = new QPushButton(QString::fromStdString(titles[i]), this);
        segment->setCheckable(true);
        segment->setFocusPolicy(Qt::TabFocus);
        row->addWidget(segment);
        _group->addButton(segment, static_cast<int>(i));
        // The selected segment stands out in the accent, however it was selected.
        connect(segment, &QAbstractButton::toggled, segment, [segment](bool on) {
            if (on) tintButton(*segment, KitColors::accent());
            else segment->setPalette(QPalette());
        });
    }
    connect(_group, &QButtonGroup::idClicked, this, [this](int index) {
        if (_changed) _changed(index);
    });
}

int SegmentedControl::count() const { return static_cast<int>(_group->buttons().size()); }

int SegmentedControl::selectedIndex() const { return _group->checkedId(); }

void SegmentedControl::setSelectedIndex(int index) {
    QAbstractButton* segment = _group->button(index);
    if (segment == nullptr) return;
    // Silences only the group: the buttons' own toggled signals still fire, so the tint moves from
    // the old segment to the new one.
    const QSignalBlocker quiet(_group);
    segment->setChecked(true);
}

}  // namespace brellin::ui
