#pragma once
// The "Add Pedal" sheet: a window-modal dialog 0.82 of the window's height
// (again whenever the window is resized) with a header ("Add Pedal", the
// category filter's menu, "Done") over the palette as a scrolling column. It
// changes nothing itself: a card reports its kind or routing action, the
// filter menu its choice; "Done" accepts the dialog. Whoever opens it decides
// where a pick goes and what every close clears.
#include "BrellinFuzzmoor/Pedals/PedalCategory.h"
#include "BrellinFuzzmoorUI/Palette/PaletteLists.h"
#include "Platform/Observation.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QPushButton;

namespace fuzzmoor::ui {

class CategoryFilterMenu;
class PedalPaletteView;

class AddPedalSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr double heightShare = 0.82;
    static constexpr int sheetWidth = 420;
    static constexpr int headerSpacing = 10;
    static constexpr int padding = 16;

    using Filter = std::optional<PedalCategory>;

    struct Inputs {
        /// The filter the sheet opens with.
        Filter filter;
        /// A choice of the filter menu, after the sheet shows it.
        std::function<void(Filter)> onFilterChanged;
        std::function<void(const std::string&)> onAdd;
        std::function<void(RoutingAction)> onRouting;
    };

    /// `window` is the window the sheet sits on: it is the dialog's parent.
    AddPedalSheet(Inputs inputs, QWidget* window);
    ~AddPedalSheet() override;

    CategoryFilterMenu* filterMenu() const { return _filterMenu; }
    QPushButton* doneButton() const { return _done; }
    PedalPaletteView* palette() const { return _palette; }
    Filter filter() const { return _filter->get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitToWindow();

    Inputs _inputs;
    std::shared_ptr<platform::ObservableProperty<Filter>> _filter;
    CategoryFilterMenu* _filterMenu;
    QPushButton* _done;
    PedalPaletteView* _palette;
};

}  // namespace fuzzmoor::ui
