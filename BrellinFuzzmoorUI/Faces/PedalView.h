#pragma once
// One live pedal's face, built from what the pedal says about itself: the
// name plate in the kind's colour, its knobs in rows (tempo-sync knobs where
// a knob's parameter follows the tempo and the rig's tempo is on), the neural
// amp's model row, its selectors, switches, buttons and faders, the row of
// Level, lamp and bypass footswitch and Mix (or a lone selector), and the
// mapping strip of its bindings. An info button opens the pedal's sheet; a
// pedal with advanced knobs has a second button for their panel.
//
// A finished edit of a control is one step in the context's undo history,
// under the pedal's id; a change that needs a new graph (a rebuilding
// selector or switch, a new model file) goes to the context's rebuild action
// instead, and the bypass footswitch records nothing. The face reads the
// pedal's lists afresh at each build and builds again only when the tempo
// switch, the mapping map or the undo history it was given change. A face
// whose pedal is replaced (its board rebuilt) is deleted by whoever placed
// it, with deleteLater().
//
// The face paints its frame from a background made once per size; its drop
// shadow is the placer's to paint (paintFaceShadow), so the face is exactly
// faceWidth() wide.
#include "BrellinFuzzmoorUI/Faces/FaceContent.h"
#include "BrellinFuzzmoorUI/Faces/FaceLayout.h"
#include "BrellinFuzzmoorUI/ViewContext.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QWidget>

#include <memory>
#include <vector>

class QPushButton;

namespace brellin::ui {
class ParameterKnob;
class Presenter;
}  // namespace brellin::ui

namespace fuzzmoor::ui {

class FaceContentKit;
class FootswitchButton;
class LEDIndicator;
class LooperTimelineView;
class PedalButtonView;
class PedalInfoView;
class PedalMappingStrip;
class PedalSelectorKnobView;
class PedalSwitchView;
class VerticalParameterSlider;
struct FaceParts;

class PedalView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int stackSpacing = 14;
    static constexpr int footswitchRowSpacing = 18;
    static constexpr int selectorRowSpacing = 24;
    static constexpr int switchRowSpacing = 10;
    static constexpr int buttonRowSpacing = 24;
    static constexpr int sliderRowSpacing = 4;
    static constexpr int advancedColumns = 2;
    static constexpr int advancedPadding = 16;
    /// Where the corner buttons sit: 5 in from the side, 20 down.
    static constexpr int cornerButtonInset = 5;
    static constexpr int cornerButtonTop = 20;
    static constexpr int cornerButtonSize = 13;

    PedalView(std::shared_ptr<Pedal> pedal, ViewContext context = {}, QWidget* parent = nullptr);
    ~PedalView() override;

    const std::shared_ptr<Pedal>& pedal() const { return _pedal; }
    const ViewContext& context() const { return _context; }
    /// Takes the new values; builds the face again only when the tempo
    /// switch, the mapping map or the undo history differ.
    void setContext(const ViewContext& context);
    /// How many times the face's content was built.
    int builds() const { return _builds; }

    FaceContent content() const { return _faceContent; }
    FaceFacts facts() const { return _facts; }

    // ---- The parts as built now (null or empty where the face has none) ------------

    QWidget* namePlate() const;
    /// The name plate's text as drawn.
    QString namePlateText() const;
    /// The kind's knobs in order: each a ParameterKnob or a TempoSyncKnobView.
    const std::vector<QWidget*>& knobViews() const;
    /// The plain knob of knob view `index` (inside a tempo-sync knob too).
    brellin::ui::ParameterKnob* knob(int index) const;
    brellin::ui::ParameterKnob* levelKnob() const;
    brellin::ui::ParameterKnob* mixKnob() const;
    PedalSelectorKnobView* inlineSelector() const;
    const std::vector<PedalSelectorKnobView*>& selectorRow() const;
    const std::vector<PedalSwitchView*>& switchRow() const;
    const std::vector<PedalButtonView*>& buttonRow() const;
    const std::vector<PedalButtonView*>& secondaryButtonRow() const;
    const std::vector<VerticalParameterSlider*>& sliderRow() const;
    LEDIndicator* lamp() const;
    FootswitchButton* footswitch() const;
    PedalMappingStrip* mappingStrip() const;
    /// The neural amp's model file name as drawn, and its "Load Model…" button.
    QString modelNameText() const;
    QWidget* modelName() const;
    QPushButton* loadModelButton() const;
    /// The controls of each row, top to bottom, for checks of the layout.
    std::vector<std::vector<QWidget*>> controlRows() const;
    /// The looper's timeline, and the fixed-width column that holds it.
    LooperTimelineView* timeline() const;
    QWidget* timelineColumn() const;

    QWidget* infoButton() const { return _infoButton; }
    /// Null for a pedal without advanced knobs.
    QWidget* advancedButton() const { return _advancedButton; }

    // ---- The sheet, the panel and the model chooser -----------------------------------

    /// Opens the information sheet, as the info button does.
    void showInfo();
    bool isInfoShown() const { return _infoSheet != nullptr; }
    PedalInfoView* infoSheet() const { return _infoSheet; }
    /// Opens the advanced panel under its button, as that button does.
    void showAdvanced();
    bool isAdvancedShown() const;
    /// The advanced panel's knobs while it is open, in rows of advancedColumns.
    std::vector<brellin::ui::ParameterKnob*> advancedKnobViews() const;
    QWidget* advancedPanel() const { return _advancedPanel; }
    /// Asks for a model file, as "Load Model…" does.
    void chooseModel();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Frame;

    void build();
    void buildGeneralFace(FaceContentKit& kit);
    void loadModel(const std::string& path);
    brellin::ui::Presenter& presenter();

    std::shared_ptr<Pedal> _pedal;
    ViewContext _context;
    FaceContent _faceContent;
    FaceFacts _facts;
    int _builds = 0;

    QWidget* _content = nullptr;
    std::unique_ptr<FaceParts> _parts;
    QWidget* _infoButton;
    QWidget* _advancedButton = nullptr;
    PedalInfoView* _infoSheet = nullptr;
    QWidget* _advancedPanel = nullptr;
    std::unique_ptr<brellin::ui::Presenter> _ownPresenter;

    // The face colour and the background made from it at the face's size.
    std::unique_ptr<Frame> _frame;
    brellin::ui::ViewSubscriptions _subscriptions;
};

}  // namespace fuzzmoor::ui
