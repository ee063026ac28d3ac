#pragma once
// What every content of a pedal face is built from: the name plate, the
// kind's knobs (tempo-sync knobs where their parameter follows the rig's
// tempo), plain knobs, selectors, the switch row, buttons, the lamp over the
// bypass footswitch, the general footswitch row and the mapping strip, each
// made inside the content widget with the face's edit recording and rebuild
// request, and noted in the face's parts. The general face, the looper's and
// the resonator's arrange these parts each in their own way.
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/TempoSync.h"
#include "BrellinFuzzmoorUI/ViewContext.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace brellin::ui {
class ParameterKnob;
}

namespace fuzzmoor {
class Pedal;
}

namespace fuzzmoor::ui {

class FootswitchButton;
class LEDIndicator;
class LooperTimelineView;
class PedalButtonView;
class PedalMappingStrip;
class PedalSelectorKnobView;
class PedalSwitchView;
class VerticalParameterSlider;

/// The parts of one face as built; null or empty where the face has none.
struct FaceParts {
    QWidget* namePlate = nullptr;
    QString namePlateText;
    /// The kind's knobs shown, in order: each a ParameterKnob or a TempoSyncKnobView.
    std::vector<QWidget*> knobViews;
    /// The plain knob of each knob view.
    std::vector<brellin::ui::ParameterKnob*> knobs;
    brellin::ui::ParameterKnob* level = nullptr;
    brellin::ui::ParameterKnob* mix = nullptr;
    PedalSelectorKnobView* inlineSelector = nullptr;
    /// Every selector shown but the inline one.
    std::vector<PedalSelectorKnobView*> selectors;
    std::vector<PedalSwitchView*> switches;
    std::vector<PedalButtonView*> buttons;
    std::vector<PedalButtonView*> secondaryButtons;
    std::vector<VerticalParameterSlider*> sliders;
    LEDIndicator* lamp = nullptr;
    FootswitchButton* footswitch = nullptr;
    PedalMappingStrip* strip = nullptr;
    QWidget* modelName = nullptr;
    QPushButton* loadModel = nullptr;
    /// The looper's timeline and the column that holds it.
    LooperTimelineView* timeline = nullptr;
    QWidget* timelineColumn = nullptr;
    /// The controls of each row, top to bottom, for checks of the layout.
    std::vector<std::vector<QWidget*>> rows;
};

class FaceContentKit {
public:
    /// Builds into `content` (already as wide as the face's content), noting
    /// the parts in `parts`. `requestRebuild` runs when a rebuilding selector
    /// or switch commits a change.
    FaceContentKit(std::shared_ptr<Pedal> pedal, ViewContext context, std::function<void()> requestRebuild,
                   QWidget* content, FaceParts& parts);

    Pedal& pedal() const { return *_pedal; }
    const std::shared_ptr<Pedal>& sharedPedal() const { return _pedal; }
    const ViewContext& context() const { return _context; }
    QWidget* content() const { return _content; }
    FaceParts& parts() const { return _parts; }
    int contentWidth() const;

    /// The kind's name, 13 px bold white on a dark rounded plate, no wider than the content.
    QWidget* namePlate();
    /// A knob of the kind's own list: a tempo-sync knob while the rig's tempo
    /// is on and one of the kind's syncable parameters drives its node (unless
    /// `mayFollowTempo` is false), else a plain knob whose edits are recorded.
    QWidget* knobView(const PedalKnob& knob, bool mayFollowTempo = true);
    /// A plain knob whose edits are recorded with group knob; not noted in the parts.
    brellin::ui::ParameterKnob* plainKnob(const PedalKnob& knob);
    /// A selector, rebuilding the pedal on a commit when its descriptor says so.
    PedalSelectorKnobView* selectorView(const PedalSelectorKnob& selector);
    /// The kind's switches in a row (spacing 10), noted; null without switches.
    QHBoxLayout* switchRow();
    PedalButtonView* buttonView(const PedalButton& button);
    /// The lamp over the bypass footswitch, noted; the footswitch flips the
    /// bypass and records nothing.
    QVBoxLayout* bypassColumn();
    /// Level, the lamp over the footswitch, then Mix when the kind shows it,
    /// else `inlineSelector`'s view when given; centred, spacing 18.
    QHBoxLayout* footswitchRow(const PedalSelectorKnob* inlineSelector);
    /// The rows of the pedal's bindings, as the context's map has them.
    PedalMappingStrip* mappingStrip();

    /// A knob as faces show it: white texts, the face's knob column wide,
    /// its caption cut when longer. Records nothing.
    static brellin::ui::ParameterKnob* faceKnob(const PedalKnob& knob, QWidget* parent);
    /// A row of widgets centred between two flexible spaces.
    static QHBoxLayout* centredRow(int spacing, Qt::Alignment alignment, const std::vector<QWidget*>& widgets);

private:
    std::shared_ptr<Pedal> _pedal;
    ViewContext _context;
    ViewContext _faceContext;
    std::function<void()> _requestRebuild;
    QWidget* _content;
    FaceParts& _parts;
    /// The kind's tempo-syncable parameters, read at the first knob that may follow the tempo.
    std::optional<std::vector<TempoSyncableParam>> _syncable;
};

}  // namespace fuzzmoor::ui
