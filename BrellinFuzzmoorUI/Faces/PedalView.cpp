/*
 * Builds a pedal's face as a tree of child widgets, and builds it again whole when the tempo
 * switch, the mapping map or the undo coordinator changes. A build fills a new content widget with
 * the general, looper or resonator layout, then fixes the face's size around it. The widgets made
 * are noted in _parts, which the accessors and the lamp's observer read and which each build
 * replaces. The corner buttons, info sheet and advanced panel live outside the content. Loading a
 * model calls the context's rebuild action, which may destroy the face while it runs.
 */
#include "BrellinFuzzmoorUI/Faces/PedalView.h"

#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"
#include "BrellinFuzzmoor/Pedals/Neural/NeuralAmpPedal.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Faces/Clickable.h"
#include "BrellinFuzzmoorUI/Faces/FaceContentKit.h"
#include "BrellinFuzzmoorUI/Faces/FaceFrame.h"
#include "BrellinFuzzmoorUI/Faces/FaceLook.h"
#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinFuzzmoorUI/Faces/FootswitchButton.h"
#include "BrellinFuzzmoorUI/Faces/LEDIndicator.h"
#include "BrellinFuzzmoorUI/Faces/LooperFaceContent.h"
#include "BrellinFuzzmoorUI/Faces/LooperTimelineRules.h"
#include "BrellinFuzzmoorUI/Faces/PedalButtonView.h"
#include "BrellinFuzzmoorUI/Faces/PedalInfoView.h"
#include "BrellinFuzzmoorUI/Faces/PedalSelectorKnobView.h"
#include "BrellinFuzzmoorUI/Faces/PedalSwitchView.h"
#include "BrellinFuzzmoorUI/Faces/ResonatorFaceContent.h"
#include "BrellinFuzzmoorUI/Faces/TempoSyncKnobView.h"
#include "BrellinFuzzmoorUI/Faces/VerticalParameterSlider.h"
#include "BrellinFuzzmoorUI/Mapping/MappingRows.h"
#include "BrellinFuzzmoorUI/Mapping/PedalMappingStrip.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/PaintCache.h"
#include "BrellinUI/Foundation/Presenter.h"
#include "BrellinUI/ParameterKnob.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace fuzzmoor::ui {

namespace {

constexpr double cornerButtonOpacity = 0.7;
constexpr double modelNameOpacity = 0.85;
constexpr int modelRowSpacing = 6;

QColor toColor(const FaceColor& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue));
}

/// A plain symbol that runs an action when clicked: the corner buttons.
class SymbolButton final : public Clickable {
public:
    // The icon is rendered to a pixmap once, here; painting only copies it.
    SymbolButton(const char* symbol, const char* help, std::function<void()> action, QWidget* parent)
        : Clickable(parent), _symbol(brellin::ui::IconRegistry::icon(symbol, faceWhite(cornerButtonOpacity))
                                         .pixmap(PedalView::cornerButtonSize, PedalView::cornerButtonSize)) {
        clicked = std::move(action);
        setToolTip(QString::fromUtf8(help));
        // The button shows no text, so without this a screen reader would have nothing to
        // announce.
        setAccessibleName(QString::fromUtf8(help));
        setFixedSize(PedalView::cornerButtonSize, PedalView::cornerButtonSize);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, _symbol);
    }

private:
    QPixmap _symbol;
};

/// The model file's name, one line, cut in the middle when it is too long.
class ModelName final : public QWidget {
public:
    explicit ModelName(QWidget* parent) : QWidget(parent), _font(faceFont(11, false)) {
        _font.setWeight(QFont::Medium);
        // Measured after the weight is set, so that the height belongs to the font the text is
        // drawn in.
        setFixedHeight(QFontMetrics(_font).height());
    }
    void setText(const QString& text) {
        // The whole text is kept because each resize cuts it afresh; a wider row gets its letters
        // back.
        _whole = text;
        fit();
        update();
    }
    const QString& shownText() const { return _shown; }

protected:
    void resizeEvent(QResizeEvent*) override { fit(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(_font);
        painter.setPen(faceWhite(modelNameOpacity));
        painter.drawText(rect(), Qt::AlignCenter, _shown);
    }

private:
    void fit() {
        const QFontMetricsF metrics(_font);
        const bool fits = metrics.horizontalAdvance(_whole) <= width();
        _shown = fits ? _whole : metrics.elidedText(_whole, Qt::ElideMiddle, width());
        // The tooltip gives the full name only when some of it is hidden; an empty string removes
        // the tooltip left by a longer name.
        setToolTip(fits ? QString() : _whole);
    }

    QFont _font;
    QString _whole;
    QString _shown;
};

/// The text the model row shows for a resource path.
QString modelFileName(const std::optional<std::string>& path) {
    // No path and an empty path read the same to the player.
    if (!path || path->empty()) return QStringLiteral("No model loaded");
    // For example, "/models/amps/lead.json" is shown as "lead.json".
    return QString::fromStdString(std::filesystem::path(*path).filename().string());
}

}  // namespace

// The face colour, chosen once at construction, and the background painted from it. The pixmap
// starts null and is made by the first paint.
struct PedalView::Frame {
    QColor color;
    QPixmap background;
};

// A null pedal is allowed: it gets the general content kind, the colour for an empty name and,
// from build(), an empty frame. The info button is made before build() runs, because build() moves
// and raises it.
PedalView::PedalView(std::shared_ptr<Pedal> pedal, ViewContext context, QWidget* parent)
    : QWidget(parent), _pedal(std::move(pedal)), _context(std::move(context)),
      _faceContent(_pedal ? faceContentOf(*_pedal) : FaceContent::general), _parts(std::make_unique<FaceParts>()),
      _infoButton(new SymbolButton("info.circle", "About this pedal", [this] { showInfo(); }, this)),
      _frame(std::make_unique<Frame>()) {
    _frame->color = toColor(pedalFaceColor(_pedal ? _pedal->displayName() : std::string()));
    // The lamp follows the bypass whoever writes it; observed once, for every build.
    if (_pedal)
        _subscriptions.observe(_pedal->bypassNode(), [this](double value) {
            // The lamp is looked up at each call instead of being captured, since every build
            // replaces it; a face without a lamp leaves it null. A bypass value of 0 lights the
            // lamp and 1 puts it out.
            if (_parts->lamp) _parts->lamp->setOn(value < 0.5);
        });
    build();
}

PedalView::~PedalView() = default;

void PedalView::setContext(const ViewContext& context) {
    // Compared before the old context is overwritten. Only these three call for new widgets from
    // here; the presenter and the rebuild action are read from _context at the moment of use, so a
    // new one takes effect without a build.
    const bool rebuild = context.tempoEnabled != _context.tempoEnabled ||
                         context.controlMappingMap != _context.controlMappingMap || context.undo != _context.undo;
    _context = context;
    if (rebuild) build();
}

void PedalView::build() {
    ++_builds;
    // The old content goes once its handlers have returned: a change made
    // from one of its controls may be what asked for this build.
    if (_content) {
        // Deletion waits for the event loop, so until then the old content is still a child of
        // this face and would show together with the new one.
        _content->hide();
        _content->deleteLater();
    }
    // The old parts point into content that is about to be deleted. With a fresh set, a part the
    // new layout does not make reads as null or an empty list, not as a leftover.
    _parts = std::make_unique<FaceParts>();
    _facts = _pedal ? faceFactsOf(*_pedal) : FaceFacts{};
    const int width = faceWidth(_facts);
    const int contentWidth = width - 2 * facePadding;

    _content = new QWidget(this);
    _content->setFixedWidth(contentWidth);
    if (!_pedal) {
        // The sizing below calls _content->layout() without a check, so even an empty face needs a
        // layout.
        new QVBoxLayout(_content);  // a frame with nothing in it
    } else {
        // A rebuilding control hands the pedal to whatever action the context holds then.
        FaceContentKit kit(_pedal, _context, [this] {
            const std::shared_ptr<Pedal> rebuilt = _pedal;  // the action may end this face
            _context.pedalRebuildAction(rebuilt);
        }, _content, *_parts);
        switch (_faceContent) {
        case FaceContent::general: buildGeneralFace(kit); break;
        case FaceContent::looper:
            // The static cast checks nothing: it relies on faceContentOf() answering looper for a
            // LooperPedal and for no other pedal.
            buildLooperFaceContent(kit, looperTimelineSource(std::static_pointer_cast<LooperPedal>(_pedal)));
            break;
        case FaceContent::resonator: buildResonatorFaceContent(kit); break;
        }
    }
    // Done now rather than left to the event loop, because the height read next fixes the size of
    // the content and of the whole face.
    _content->layout()->activate();
    const int contentHeight = _content->layout()->sizeHint().height();
    _content->setGeometry(facePadding, facePadding, contentWidth, contentHeight);
    setFixedSize(width, contentHeight + 2 * facePadding);
    // Qt leaves a child hidden when it is added to a parent already on screen, so a rebuilt
    // content has to be shown explicitly.
    _content->show();

    // The corner buttons stay above whatever content a build makes.
    _infoButton->move(cornerButtonInset, cornerButtonTop);
    _infoButton->raise();
    const bool advanced = _pedal && !_pedal->advancedKnobs().empty();
    // Made when a build first finds advanced knobs, then kept outside the content: later builds
    // only move it and show or hide it.
    if (advanced && !_advancedButton)
        _advancedButton = new SymbolButton("slider.horizontal.3", "Advanced controls", [this] { showAdvanced(); }, this);
    if (_advancedButton) {
        _advancedButton->setVisible(advanced);
        _advancedButton->move(width - cornerButtonInset - cornerButtonSize, cornerButtonTop);
        _advancedButton->raise();
    }
    update();
}

// Adds the sections in the order they stand on the face, from the top down. A section the pedal
// has no controls for adds neither a layout nor an entry in parts.rows, so it leaves no double gap
// in the stack.
void PedalView::buildGeneralFace(FaceContentKit& kit) {
    Pedal& pedal = kit.pedal();
    QWidget* content = kit.content();
    FaceParts& parts = kit.parts();
    const int contentWidth = kit.contentWidth();

    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(stackSpacing);

    // The name plate.
    stack->addWidget(kit.namePlate(), 0, Qt::AlignHCenter);
    // The call above has to come first: it is the kit that fills parts.namePlate.
    parts.rows.push_back({parts.namePlate});

    // The knob rows: the face knobs without Mix and Level.
    const std::vector<PedalKnob> kindKnobs = pedal.effectKnobs();
    const int columns = faceColumns(_facts.widthUnits);
    if (!kindKnobs.empty()) {
        auto* knobRows = new QVBoxLayout();
        knobRows->setSpacing(fullKnobRowSpacing);
        // Runs on across the rows. If five knobs are split into rows of 3 and 2, the first row
        // takes knobs 0 to 2 and the second 3 and 4. The sizes together must not exceed the number
        // of knobs.
        std::size_t next = 0;
        for (const int size : knobRowSizes(static_cast<int>(kindKnobs.size()), columns)) {
            std::vector<QWidget*> row;
            for (int i = 0; i < size; ++i, ++next) row.push_back(kit.knobView(kindKnobs[next]));
            knobRows->addLayout(FaceContentKit::centredRow(knobRowSpacing(size, columns), Qt::AlignTop, row));
            parts.rows.push_back(row);
        }
        stack->addLayout(knobRows);
    }

    // The neural amp's model file.
    if (auto* neural = dynamic_cast<NeuralAmpPedal*>(&pedal)) {
        auto* modelRow = new QVBoxLayout();
        modelRow->setSpacing(modelRowSpacing);
        auto* modelName = new ModelName(content);
        parts.modelName = modelName;
        modelName->setFixedWidth(contentWidth);
        // The width is fixed before the text is set because the name is cut to the width the
        // widget has at that moment; otherwise the shown text would be wrong until a resize event
        // came.
        modelName->setText(modelFileName(neural->resourcePath()));
        parts.loadModel = new QPushButton(QStringLiteral("Load Model\u2026"), content);
        parts.loadModel->setFont(faceFont(11, false));
        // Taken after the font is set, as the size hint depends on it.
        parts.loadModel->setFixedSize(parts.loadModel->sizeHint());
        connect(parts.loadModel, &QPushButton::clicked, this, [this] { chooseModel(); });
        modelRow->addWidget(parts.modelName, 0, Qt::AlignHCenter);
        modelRow->addWidget(parts.loadModel, 0, Qt::AlignHCenter);
        stack->addLayout(modelRow);
        parts.rows.push_back({parts.modelName});
        parts.rows.push_back({parts.loadModel});
    }

    // The selectors, unless the only one stands beside the footswitch.
    const std::vector<PedalSelectorKnob> selectors = pedal.effectSelectors();
    // When this is true the selector is left out of parts.selectors and handed to the footswitch
    // row at the end instead.
    const bool inlineSelector = hasInlineSelector(pedal.showsMixControl(), static_cast<int>(selectors.size()));
    if (!inlineSelector && !selectors.empty()) {
        std::vector<QWidget*> row;
        for (const PedalSelectorKnob& selector : selectors) {
            parts.selectors.push_back(kit.selectorView(selector));
            row.push_back(parts.selectors.back());
        }
        stack->addLayout(FaceContentKit::centredRow(selectorRowSpacing, Qt::AlignTop, row));
        parts.rows.push_back(row);
    }

    // The switches.
    if (QHBoxLayout* switches = kit.switchRow()) stack->addLayout(switches);

    // The buttons, each in an equal column; a caption longer than its column is cut.
    const auto buttonRow = [&](const std::vector<PedalButton>& buttons, Qt::Alignment alignment,
                               std::vector<PedalButtonView*>& views) {
        std::vector<QWidget*> row;
        for (const PedalButton& button : buttons) {
            if (pedalButtonForm(button) == PedalButtonForm::none) continue;  // it takes no space
            views.push_back(kit.buttonView(button));
            row.push_back(views.back());
        }
        // Also keeps the division below from dividing by zero when no button has a form to show.
        if (row.empty()) return;
        const int count = static_cast<int>(row.size());
        // If the content were 200 wide and the spacing 8, three buttons would get (200 - 16) / 3 =
        // 61 each, the odd pixels staying unused.
        const int column = (contentWidth - buttonRowSpacing * (count - 1)) / count;
        // A footswitch fills its column; other buttons keep their natural width up to the
        // column's. The loop covers the whole of `views`, so each call needs a list of its own
        // that starts empty.
        for (PedalButtonView* view : views)
            view->setFixedWidth(view->form() == PedalButtonForm::footswitch ? column
                                                                            : std::min(column, view->sizeHint().width()));
        stack->addLayout(FaceContentKit::centredRow(buttonRowSpacing, alignment, row));
        parts.rows.push_back(row);
    };
    buttonRow(pedal.effectTransportButtons(), Qt::AlignTop, parts.buttons);
    buttonRow(pedal.effectButtons(), Qt::AlignVCenter, parts.secondaryButtons);

    // The faders.
    if (const std::vector<PedalSlider> sliders = pedal.effectSliders(); !sliders.empty()) {
        std::vector<QWidget*> row;
        for (const PedalSlider& slider : sliders) {
            auto* view = new VerticalParameterSlider(slider.label, slider.node, {slider.range.lower, slider.range.upper},
                                                     kit.context().recordingEditsOf(pedal), content);
            parts.sliders.push_back(view);
            row.push_back(view);
        }
        stack->addLayout(FaceContentKit::centredRow(sliderRowSpacing, Qt::AlignTop, row));
        parts.rows.push_back(row);
    }

    // Level, the lamp over the bypass footswitch, then Mix or the lone selector.
    stack->addLayout(kit.footswitchRow(inlineSelector ? &selectors.front() : nullptr));

    // What drives the pedal.
    stack->addWidget(kit.mappingStrip());
}

// ---- Parts -------------------------------------------------------------------------

QWidget* PedalView::namePlate() const { return _parts->namePlate; }
// The pointers and references these accessors return belong to the present build. The next build
// replaces _parts and deletes the widgets soon after, so a caller must ask again rather than keep
// them.
LooperTimelineView* PedalView::timeline() const { return _parts->timeline; }
QWidget* PedalView::timelineColumn() const { return _parts->timelineColumn; }

QString PedalView::namePlateText() const { return _parts->namePlateText; }

const std::vector<QWidget*>& PedalView::knobViews() const { return _parts->knobViews; }

brellin::ui::ParameterKnob* PedalView::knob(int index) const {
    // The sign is tested first, since a negative index cast to an unsigned type would become a
    // huge number.
    return index >= 0 && static_cast<std::size_t>(index) < _parts->knobs.size()
               ? _parts->knobs[static_cast<std::size_t>(index)]
               : nullptr;
}

brellin::ui::ParameterKnob* PedalView::levelKnob() const { return _parts->level; }
brellin::ui::ParameterKnob* PedalView::mixKnob() const { return _parts->mix; }
PedalSelectorKnobView* PedalView::inlineSelector() const { return _parts->inlineSelector; }
const std::vector<PedalSelectorKnobView*>& PedalView::selectorRow() const { return _parts->selectors; }
const std::vector<PedalSwitchView*>& PedalView::switchRow() const { return _parts->switches; }
const std::vector<PedalButtonView*>& PedalView::buttonRow() const { return _parts->buttons; }
const std::vector<PedalButtonView*>& PedalView::secondaryButtonRow() const { return _parts->secondaryButtons; }
const std::vector<VerticalParameterSlider*>& PedalView::sliderRow() const { return _parts->sliders; }
LEDIndicator* PedalView::lamp() const { return _parts->lamp; }
FootswitchButton* PedalView::footswitch() const { return _parts->footswitch; }
PedalMappingStrip* PedalView::mappingStrip() const { return _parts->strip; }
QWidget* PedalView::modelName() const { return _parts->modelName; }
QPushButton* PedalView::loadModelButton() const { return _parts->loadModel; }
// Returned as a copy, which outlives a rebuild as a list, though the widgets it points to do not.
std::vector<std::vector<QWidget*>> PedalView::controlRows() const { return _parts->rows; }

QString PedalView::modelNameText() const {
    // The part is held as a plain QWidget because ModelName exists only in this file; the cast
    // holds as long as buildGeneralFace() is what sets it.
    return _parts->modelName ? static_cast<ModelName*>(_parts->modelName)->shownText() : QString();
}

// ---- Sheet, panel and model --------------------------------------------------------

void PedalView::showInfo() {
    // One sheet at a time: a second click while it is open does nothing.
    if (_infoSheet) return;
    _infoSheet = new PedalInfoView(_pedal, this);
    // open() returns at once, so the pointer is cleared when the dialog finishes; without that the
    // guard above would block every later sheet.
    connect(_infoSheet, &QDialog::finished, this, [this] { _infoSheet = nullptr; });
    _infoSheet->open();
}

namespace {

/// The advanced knobs in a panel under their button, closed by any click elsewhere.
class AdvancedPanel final : public QFrame {
public:
    AdvancedPanel(QWidget* parent) : QFrame(parent, Qt::Popup) {
        setFrameShape(QFrame::Box);
        setLineWidth(1);
        setAutoFillBackground(true);
        QPalette colors = palette();
        colors.setColor(QPalette::Window, brellin::ui::KitColors::controlBackground());
        colors.setColor(QPalette::WindowText, brellin::ui::KitColors::separator());
        setPalette(colors);
    }
    std::vector<brellin::ui::ParameterKnob*> knobs;
};

}  // namespace

void PedalView::showAdvanced() {
    if (!_pedal || _pedal->advancedKnobs().empty()) return;
    // Closing a popup only hides it, so the last panel may still exist. It is replaced, not shown
    // again, so that the knobs and the undo coordinator are the present ones.
    delete _advancedPanel;
    auto* panel = new AdvancedPanel(this);
    _advancedPanel = panel;
    auto* grid = new QVBoxLayout(panel);
    grid->setContentsMargins(advancedPadding, advancedPadding, advancedPadding, advancedPadding);
    grid->setSpacing(stackSpacing);
    const std::vector<PedalKnob> advanced = _pedal->advancedKnobs();
    // Each pass fills one row. If advancedColumns were 3, five knobs would give a row with knobs 0
    // to 2 and one with 3 and 4; the min stops the last row at the end of the list.
    for (std::size_t first = 0; first < advanced.size(); first += advancedColumns) {
        auto* row = new QHBoxLayout();
        row->setSpacing(stackSpacing);
        for (std::size_t i = first; i < std::min(advanced.size(), first + advancedColumns); ++i) {
            brellin::ui::ParameterKnob* knob = FaceContentKit::faceKnob(advanced[i], panel);
            // The undo coordinator, id and label are captured by value: the knob list is local to
            // this method and gone by the time an edit ends.
            knob->onEditingEnded([undo = _context.undo, id = _pedal->id(), label = advanced[i].label](double start,
                                                                                                     double end) {
                if (undo) undo->recordParameterEdit(label, id, PedalControlGroup::advancedKnob, label, start, end);
            });
            row->addWidget(knob, 0, Qt::AlignTop);
            panel->knobs.push_back(knob);
        }
        // Pushes the knobs to the left, so a short last row lines up under the first columns.
        row->addStretch(1);
        grid->addLayout(row);
    }
    // The size has to be settled before the move, which centres the panel by its width. With the
    // anchor's middle at x = 500 and a panel 200 wide, the left edge goes to 400.
    panel->adjustSize();
    const QWidget* anchor = _advancedButton != nullptr ? _advancedButton : this;
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height() + 2));
    panel->move(below.x() - panel->width() / 2, below.y());
    panel->show();
}

bool PedalView::isAdvancedShown() const { return _advancedPanel != nullptr && _advancedPanel->isVisible(); }

std::vector<brellin::ui::ParameterKnob*> PedalView::advancedKnobViews() const {
    // A closed panel may still exist with its knobs, but it counts as showing none.
    if (!isAdvancedShown()) return {};
    return static_cast<AdvancedPanel*>(_advancedPanel)->knobs;
}

// The context's presenter comes first. The face's own is made at first need and kept, so the
// returned reference stays good for a chooser that answers later.
brellin::ui::Presenter& PedalView::presenter() {
    if (_context.presenter != nullptr) return *_context.presenter;
    if (!_ownPresenter) _ownPresenter = std::make_unique<brellin::ui::QtPresenter>(this);
    return *_ownPresenter;
}

void PedalView::chooseModel() {
    if (!dynamic_cast<NeuralAmpPedal*>(_pedal.get())) return;
    presenter().chooseFile({
        .mode = brellin::ui::FileChooserRequest::Mode::open,
        .title = "Load Model",
        .nameFilters = {"Neural models (*.json)"},
        // The answer may come after this face is gone; then it changes nothing.
        .done = [face = QPointer<PedalView>(this)](std::optional<std::string> path) {
            // The QPointer turns null when the face is destroyed. An answer without a path leaves
            // the model as it is.
            if (face && path) face->loadModel(*path);
        },
    });
}

// Sets the path and shows its name before asking for the rebuild, and puts both back when the
// answer is false. The pedal must not be null; chooseModel() has checked that before it asks for a
// file.
void PedalView::loadModel(const std::string& path) {
    const std::shared_ptr<Pedal> pedal = _pedal;  // the rebuild may end this face
    const std::optional<std::string> previous = pedal->resourcePath();
    pedal->setResourcePath(path);
    if (_parts->modelName) static_cast<ModelName*>(_parts->modelName)->setText(modelFileName(pedal->resourcePath()));
    QPointer<PedalView> face(this);
    // From here on `this` may be gone, so only the locals may be used until `face` has been
    // tested. Success returns without touching a member.
    if (_context.pedalRebuildAction(pedal)) return;
    // The board kept its old graph: the pedal must not claim a model it never loaded.
    pedal->setResourcePath(previous);
    // The name row is looked up again through the face, as the parts may have been replaced during
    // the call.
    if (face && face->_parts->modelName) static_cast<ModelName*>(face->_parts->modelName)->setText(modelFileName(previous));
}

// ---- Size and paint ----------------------------------------------------------------

QSize PedalView::sizeHint() const { return size(); }

void PedalView::paintEvent(QPaintEvent*) {
    const double ratio = devicePixelRatioF();
    // The pixmap is compared in logical units: one of 400 x 600 pixels at a ratio of 2 fits a face
    // of 200 x 300. The ratio is tested as well, so that a move to a screen of another density
    // paints the background anew instead of scaling it.
    if (_frame->background.isNull() || _frame->background.deviceIndependentSize().toSize() != size() ||
        _frame->background.devicePixelRatio() != ratio)
        _frame->background = renderFaceBackground(size(), _frame->color, ratio);
    QPainter painter(this);
    painter.drawPixmap(0, 0, _frame->background);
}

}  // namespace fuzzmoor::ui
