/*
 * Makes the widgets of a pedal's face from the descriptors the pedal lists, and leaves it to the
 * caller to place the widgets and layouts it returns. Most builders also note what they made in
 * the shared FaceParts, where single entries are overwritten and lists grow, so each of those is
 * meant to run once per face. Knobs take one of two paths: plain ones record their own edits
 * through the undo coordinator, while tempo-sync knobs, selectors and switches are handed the
 * pedal's recording context instead.
 */
#include "BrellinFuzzmoorUI/Faces/FaceContentKit.h"

#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Faces/FaceLayout.h"
#include "BrellinFuzzmoorUI/Faces/FaceLook.h"
#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinFuzzmoorUI/Faces/FootswitchButton.h"
#include "BrellinFuzzmoorUI/Faces/LEDIndicator.h"
#include "BrellinFuzzmoorUI/Faces/PedalButtonView.h"
#include "BrellinFuzzmoorUI/Faces/PedalSelectorKnobView.h"
#include "BrellinFuzzmoorUI/Faces/PedalSwitchView.h"
#include "BrellinFuzzmoorUI/Faces/TempoSyncKnobView.h"
#include "BrellinFuzzmoorUI/Mapping/MappingRows.h"
#include "BrellinFuzzmoorUI/Mapping/PedalMappingStrip.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/PaintCache.h"
#include "BrellinUI/ParameterKnob.h"

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace fuzzmoor::ui {

namespace {

constexpr double namePlateOpacity = 0.35;
constexpr double namePlateRadius = 8.0;
constexpr int namePlatePadX = 10;
constexpr int namePlatePadY = 4;
constexpr int footswitchRowSpacing = 18;
constexpr int switchRowSpacing = 10;

/// The kind's name, 13 px bold white on a dark rounded plate.
class NamePlate final : public QWidget {
public:
    NamePlate(const std::string& name, int maximumWidth, QWidget* parent)
        : QWidget(parent), _font(faceFont(13, false)), _whole(QString::fromStdString(name)) {
        _font.setBold(true);
        const QFontMetricsF metrics(_font);
        // With 10 of padding each side, a name 80.2 wide wants 81 + 20 = 101. On a face 90 wide
        // the plate is 90 and the name is cut to fit 70.
        const int wanted = static_cast<int>(std::ceil(metrics.horizontalAdvance(_whole))) + 2 * namePlatePadX;
        const int width = std::min(wanted, maximumWidth);
        // A name longer than the face is cut rather than widening it.
        _shown = wanted <= width ? _whole
                                 : metrics.elidedText(_whole, Qt::ElideRight, width - 2 * namePlatePadX);
        if (_shown != _whole) setToolTip(_whole);
        setFixedSize(width, QFontMetrics(_font).height() + 2 * namePlatePadY);
    }
    const QString& shownText() const { return _shown; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter onScreen(this);
        _cache.paint(onScreen, *this, [this](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(faceGrey(0.0, namePlateOpacity));
            painter.drawRoundedRect(QRectF(rect()), namePlateRadius, namePlateRadius);
            painter.setFont(_font);
            painter.setPen(faceWhite(1.0));
            painter.drawText(rect(), Qt::AlignCenter, _shown);
        });
    }

private:
    // Not invalidated in this class, since font and text are settled in the constructor.
    brellin::ui::PaintCache _cache;
    QFont _font;
    QString _whole;
    QString _shown;
};

}  // namespace

// The pedal must not be null, as it is dereferenced here. `_faceContext` is built from the
// members, because the parameters have been moved from by then; `_pedal` and `_context` must
// therefore stay declared before it. `_parts` is a reference, so the caller's FaceParts must
// outlive the kit.
FaceContentKit::FaceContentKit(std::shared_ptr<Pedal> pedal, ViewContext context,
                               std::function<void()> requestRebuild, QWidget* content, FaceParts& parts)
    : _pedal(std::move(pedal)), _context(std::move(context)), _faceContext(_context.recordingEditsOf(*_pedal)),
      _requestRebuild(std::move(requestRebuild)), _content(content), _parts(parts) {}

int FaceContentKit::contentWidth() const { return _content->width(); }

QWidget* FaceContentKit::namePlate() {
    auto* plate = new NamePlate(_pedal->displayName(), contentWidth(), _content);
    _parts.namePlate = plate;
    _parts.namePlateText = plate->shownText();
    return plate;
}

brellin::ui::ParameterKnob* FaceContentKit::plainKnob(const PedalKnob& control) {
    brellin::ui::ParameterKnob* knob = faceKnob(control, _content);
    // Captures by value and nothing of the kit, so the knob can go on recording after the kit is
    // gone. The label serves both as the name of the edit and as the parameter's key within the
    // knob group.
    knob->onEditingEnded([undo = _context.undo, id = _pedal->id(), label = control.label](double start, double end) {
        if (undo) undo->recordParameterEdit(label, id, PedalControlGroup::knob, label, start, end);
    });
    return knob;
}

// Both paths add to `knobs` and `knobViews` together, so the same index in each list means the
// same control. For a tempo-sync view, `knobs` gets the inner knob.
QWidget* FaceContentKit::knobView(const PedalKnob& control, bool mayFollowTempo) {
    if (mayFollowTempo && _context.tempoEnabled) {
        // The first syncable parameter on the knob's own node, if any.
        if (!_syncable) _syncable = _pedal->tempoSyncableParams();
        for (const TempoSyncableParam& param : *_syncable) {
            // Without the null check, a knob that has no node would match a parameter that has
            // none.
            if (!param.node || param.node != control.node) continue;
            auto* view = new TempoSyncKnobView(_pedal, control, param, _faceContext, _content);
            // This knob does not come from faceKnob(), so its colours and width are set here to
            // match the plain ones.
            view->knob()->setTextColors(faceWhite(1.0), faceWhite(0.7));
            view->knob()->setFixedWidth(faceKnobWidth);
            view->setFixedWidth(faceKnobWidth);
            _parts.knobs.push_back(view->knob());
            _parts.knobViews.push_back(view);
            return view;
        }
    }
    brellin::ui::ParameterKnob* knob = plainKnob(control);
    _parts.knobs.push_back(knob);
    _parts.knobViews.push_back(knob);
    return knob;
}

// Not noted in the parts: the caller decides whether it counts as the inline selector or as one of
// the others. The commit action stays empty unless the descriptor asks for a rebuild.
PedalSelectorKnobView* FaceContentKit::selectorView(const PedalSelectorKnob& selector) {
    std::function<void()> onCommit;
    if (selector.rebuildsOnChange) onCommit = _requestRebuild;
    return new PedalSelectorKnobView(selector, std::move(onCommit), _faceContext, _content);
}

QHBoxLayout* FaceContentKit::switchRow() {
    const std::vector<PedalSwitch> switches = _pedal->effectSwitches();
    // Returning before anything is noted keeps an empty row out of `rows`; callers must check for
    // null before adding the layout.
    if (switches.empty()) return nullptr;
    std::vector<QWidget*> row;
    for (const PedalSwitch& control : switches) {
        std::function<void()> onCommit;
        if (control.rebuildsOnChange) onCommit = _requestRebuild;
        auto* view = new PedalSwitchView(control, std::move(onCommit), _faceContext, _content);
        _parts.switches.push_back(view);
        row.push_back(view);
    }
    _parts.rows.push_back(row);
    return centredRow(switchRowSpacing, Qt::AlignTop, row);
}

PedalButtonView* FaceContentKit::buttonView(const PedalButton& button) { return new PedalButtonView(button, _content); }

QVBoxLayout* FaceContentKit::bypassColumn() {
    auto* column = new QVBoxLayout();
    column->setSpacing(PedalButtonView::columnSpacing);
    const std::shared_ptr<brellin::UIParamNode> bypass = _pedal->bypassNode();
    // The lamp starts lit when the bypass is below 0.5: a value of 0 lights it, while 0.5, 1 or a
    // missing node leaves it dark.
    _parts.lamp = new LEDIndicator(bypass && bypass->value() < 0.5, _content);
    _parts.footswitch = new FootswitchButton(
        [bypass] {
            if (bypass) toggleNode(*bypass);
        },
        _content);
    column->addWidget(_parts.lamp, 0, Qt::AlignHCenter);
    column->addWidget(_parts.footswitch, 0, Qt::AlignHCenter);
    return column;
}

// Relies on the order of the pedal's knob list: the last is the level and the one before it the
// mix. With four knobs, index 3 becomes the level and index 2 the mix. Both are plain knobs, so
// they don't follow the tempo and are missing from `knobs` and `knobViews`. An empty list leaves
// out the level.
QHBoxLayout* FaceContentKit::footswitchRow(const PedalSelectorKnob* inlineSelector) {
    const std::vector<PedalKnob> faceKnobs = _pedal->knobs();
    auto* row = new QHBoxLayout();
    row->setSpacing(footswitchRowSpacing);
    row->addStretch(1);
    std::vector<QWidget*> controls;
    if (!faceKnobs.empty()) {
        _parts.level = plainKnob(faceKnobs.back());
        row->addWidget(_parts.level, 0, Qt::AlignVCenter);
        controls.push_back(_parts.level);
    }
    row->addLayout(bypassColumn());
    // Only the footswitch stands for the bypass column in the noted row; the lamp above it is left
    // out.
    controls.push_back(_parts.footswitch);
    if (_pedal->showsMixControl()) {
        // A pedal that shows a mix but has a single knob gets neither a mix nor the inline
        // selector, because the selector belongs to the other branch.
        if (faceKnobs.size() >= 2) {
            _parts.mix = plainKnob(faceKnobs[faceKnobs.size() - 2]);
            row->addWidget(_parts.mix, 0, Qt::AlignVCenter);
            controls.push_back(_parts.mix);
        }
    } else if (inlineSelector != nullptr) {
        _parts.inlineSelector = selectorView(*inlineSelector);
        row->addWidget(_parts.inlineSelector, 0, Qt::AlignVCenter);
        controls.push_back(_parts.inlineSelector);
    }
    row->addStretch(1);
    _parts.rows.push_back(controls);
    return row;
}

PedalMappingStrip* FaceContentKit::mappingStrip() {
    _parts.strip = new PedalMappingStrip(makeMappingRows(*_pedal, _context.controlMappingMap), _content);
    return _parts.strip;
}

// Static and free of the undo coordinator, so a caller that wants the edits recorded must go
// through plainKnob() or attach its own handler.
brellin::ui::ParameterKnob* FaceContentKit::faceKnob(const PedalKnob& control, QWidget* parent) {
    auto* knob = new brellin::ui::ParameterKnob(control.label, control.node,
                                                {control.range.lower, control.range.upper}, parent);
    knob->setTextColors(faceWhite(1.0), faceWhite(0.7));
    knob->setFixedWidth(faceKnobWidth);
    return knob;
}

// Equal stretches at both ends share the spare width, which keeps the group in the middle. The
// returned layout has no parent until the caller adds it to another layout or a widget.
QHBoxLayout* FaceContentKit::centredRow(int spacing, Qt::Alignment alignment, const std::vector<QWidget*>& widgets) {
    auto* row = new QHBoxLayout();
    row->setSpacing(spacing);
    row->addStretch(1);
    for (QWidget* widget : widgets) row->addWidget(widget, 0, alignment);
    row->addStretch(1);
    return row;
}

}  // namespace fuzzmoor::ui
