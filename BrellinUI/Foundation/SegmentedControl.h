#pragma once
// A row of exclusive, checkable segments: exactly one is selected once any
// is, drawn in the accent colour. Selecting by hand calls the change
// callback; setting the selection from a model does not.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QButtonGroup;

namespace brellin::ui {

class SegmentedControl final : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedControl(std::vector<std::string> titles, QWidget* parent = nullptr);

    int count() const;
    /// The selected segment, or -1 while none is.
    int selectedIndex() const;
    /// Selects `index` without calling the callback; -1 or an index out of
    /// range changes nothing.
    void setSelectedIndex(int index);
    /// Called with the index the user selects.
    void onSelectionChanged(std::function<void(int)> changed) { _changed = std::move(changed); }

private:
    QButtonGroup* _group;
    std::function<void(int)> _changed;
};

}  // namespace brellin::ui
