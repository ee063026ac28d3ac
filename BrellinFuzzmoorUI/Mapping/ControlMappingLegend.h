#pragma once
// What the three badge kinds mean, in one row: "PC" a footswitch, "CC" an
// expression pedal, "KEY" a letter key. The captions are white at 0.55, the
// badge texts white; the key's caption explains the modifier symbols in its
// tooltip.
#include <QWidget>

class QLabel;

namespace fuzzmoor::ui {

class MappingBadge;

class ControlMappingLegend final : public QWidget {
    Q_OBJECT

public:
    static constexpr int itemSpacing = 10;
    static constexpr int badgeSpacing = 5;

    explicit ControlMappingLegend(QWidget* parent = nullptr);

    /// Item `index` (0 to 2): its badge and its caption.
    MappingBadge* badge(int index) const;
    QLabel* caption(int index) const;

private:
    MappingBadge* _badges[3];
    QLabel* _captions[3];
};

}  // namespace fuzzmoor::ui
