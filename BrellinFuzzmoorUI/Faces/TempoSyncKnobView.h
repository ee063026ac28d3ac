#pragma once
// The knob of a pedal parameter that can follow the tempo (a delay time, a
// modulation rate): the kit's knob, and under it a division button showing
// "Free" or the note the parameter follows. The button opens a list of
// "Free" and the eleven divisions; choosing one sets the pedal's sync for
// the parameter (no undo step) and closes the list. While synced the knob
// is dimmed and takes no drags; a note the tempo cannot reach within the
// parameter's range turns the button orange with a warning, and its row in
// the list cannot be chosen. A finished knob drag is one step in the
// context's undo history. The view follows the pedal's sync settings and
// the parameter's value.
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/TempoSync.h"
#include "BrellinFuzzmoorUI/Faces/TempoSyncRules.h"
#include "BrellinFuzzmoorUI/ViewContext.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QColor;
class QGraphicsOpacityEffect;

namespace brellin::ui {
class ParameterKnob;
}

namespace fuzzmoor {
class Pedal;
}

namespace fuzzmoor::ui {

class DivisionButton;
class DivisionPicker;

class TempoSyncKnobView final : public QWidget {
    Q_OBJECT

public:
    /// The knob's opacity while synced.
    static constexpr double syncedKnobOpacity = 0.55;
    /// The list's height at most; longer lists scroll.
    static constexpr int pickerMaxHeight = 260;

    TempoSyncKnobView(std::shared_ptr<Pedal> pedal, PedalKnob knob, TempoSyncableParam param,
                      ViewContext context = {}, QWidget* parent = nullptr);
    ~TempoSyncKnobView() override;

    brellin::ui::ParameterKnob* knob() const { return _knob; }
    QWidget* divisionButton() const;
    /// The division the parameter follows; none while free.
    std::optional<NoteDivision> selection() const { return _selection; }
    bool isSynced() const { return _selection.has_value(); }
    /// Synced to a note the tempo cannot reach within the range.
    bool isClamped() const { return _clamped; }
    /// The button's colour: orange when clamped, else white (at 0.65 while free).
    QColor divisionLabelColor() const;
    /// The rows the list shows now.
    std::vector<DivisionRow> rows() const;

    /// Opens the division list under the button.
    void openDivisionPicker();
    bool isPickerOpen() const;
    /// Row `index` of the open list (0 "Free", then the divisions); null while closed.
    QWidget* pickerRow(int index) const;
    /// Sets the pedal's sync for the parameter (none: free) and closes the list.
    void choose(std::optional<NoteDivision> division);

private:
    void refresh();

    std::shared_ptr<Pedal> _pedal;
    PedalKnob _knobSpec;
    TempoSyncableParam _param;
    ViewContext _context;

    brellin::ui::ParameterKnob* _knob;
    QGraphicsOpacityEffect* _dimmed;
    DivisionButton* _button;
    DivisionPicker* _picker = nullptr;

    std::optional<NoteDivision> _selection;
    std::optional<double> _tempo;
    bool _clamped = false;

    brellin::ui::ViewSubscriptions _subscriptions;
};

}  // namespace fuzzmoor::ui
