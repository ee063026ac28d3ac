/*
 * Shows a knob that is either turned by hand or tied to a note division, with a button below it
 * that names the division and opens a popup list. The state lives in the pedal: refresh() reads
 * the selection and tempo from it, works out whether the division is clamped, and passes the
 * result to the knob, the button and the list. It runs at construction, on notices from the
 * pedal's revision and the parameter's node, and after a choice. A choice goes from a row through
 * the picker to choose(), which writes it to the pedal and then refreshes.
 */
#include "BrellinFuzzmoorUI/Faces/TempoSyncKnobView.h"

#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoorUI/Faces/Clickable.h"
#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinFuzzmoorUI/Faces/NoteGlyphView.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/ParameterKnob.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace fuzzmoor::ui {

namespace {

constexpr int stackSpacing = 4;
constexpr int buttonHeight = 20;
constexpr int buttonGlyphHeight = 18;
constexpr int symbolSize = 8;
constexpr int labelSpacing = 3;
constexpr double freeOpacity = 0.65;
constexpr double chevronOpacity = 0.6;

constexpr int rowGlyphHeight = 22;
constexpr int freeRowHeight = 16;
constexpr int rowMinimumWidth = 84;
constexpr int checkmarkSize = 11;
constexpr int rowSpacing = 2;
constexpr int pickerPadding = 8;
constexpr double disabledRowOpacity = 0.35;

QFont freeFont() { return faceFont(10, true); }

/// The width a glyph template takes at `height`.
double glyphWidth(int height) {
    // Keeps the template's proportions; the cast comes before the division so that no fraction is
    // lost.
    return height * static_cast<double>(NoteGlyphView::glyphWidth) / NoteGlyphView::glyphHeight;
}

QPixmap symbol(const char* name, const QColor& color, int size) {
    return brellin::ui::IconRegistry::icon(name, color).pixmap(size, size);
}

}  // namespace

// ---- The division button ----------------------------------------------------

/// "Free" or the note's glyph, a warning when clamped, and a chevron, in one colour.
class DivisionButton final : public Clickable {
public:
    explicit DivisionButton(QWidget* parent)
        : Clickable(parent), _freeFont(freeFont()),
          _freeWidth(QFontMetrics(_freeFont).horizontalAdvance(QStringLiteral("Free"))) {}

    // Takes the whole state at once, since the pictures, the accessible name and the width all
    // depend on it. The chevron and the fixed size exist only after the first call, which the view
    // makes through refresh() at the end of its constructor.
    void display(std::optional<NoteDivision> division, bool clamped, const QColor& color) {
        _division = division;
        _clamped = clamped;
        _color = color;
        // Drawn once per change, not per paint.
        _glyph = division ? NoteGlyphView::tintedTemplate(*division, color) : QImage();
        _warning = clamped ? symbol("exclamationmark.triangle.fill", color, symbolSize) : QPixmap();
        QColor chevron = color;
        // Multiplied with the colour's own alpha, so the chevron stays fainter than the label: an
        // alpha of 0.65 becomes 0.39.
        chevron.setAlphaF(color.alphaF() * static_cast<float>(chevronOpacity));
        _chevron = symbol("chevron.down", chevron, symbolSize);
        setAccessibleName(division ? QString::fromUtf8(division->label().data(), static_cast<int>(division->label().size()))
                                   : QStringLiteral("Free"));
        // The width follows the content, so it is set again on each change and the column can
        // centre the button anew.
        setFixedSize(idealWidth(), buttonHeight);
        update();
    }
    const QColor& color() const { return _color; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The running left edge. Its advances must match the sum in idealWidth(), or the chevron
        // is cut off or leaves a gap.
        double x = 0.0;
        if (_division) {
            const double width = glyphWidth(buttonGlyphHeight);
            NoteGlyphView::paintFitted(painter, _glyph,
                                       QRectF(x, (buttonHeight - buttonGlyphHeight) / 2.0, width, buttonGlyphHeight));
            x += width;
        } else {
            painter.setFont(_freeFont);
            painter.setPen(_color);
            painter.drawText(QRectF(x, 0, _freeWidth, buttonHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Free"));
            x += _freeWidth;
        }
        const double symbolTop = (buttonHeight - symbolSize) / 2.0;
        if (_clamped) {
            x += labelSpacing;
            painter.drawPixmap(QPointF(x, symbolTop), _warning);
            x += symbolSize;
        }
        x += labelSpacing;
        painter.drawPixmap(QPointF(x, symbolTop), _chevron);
    }

private:
    // The width paintEvent needs, with a fractional glyph width rounded up so that the last symbol
    // is not clipped. A "Free" 22 wide takes 22 + 3 + 8 = 33, and 44 with the warning.
    int idealWidth() const {
        const double lead = _division ? glyphWidth(buttonGlyphHeight) : _freeWidth;
        const int symbols = (_clamped ? labelSpacing + symbolSize : 0) + labelSpacing + symbolSize;
        return static_cast<int>(std::ceil(lead)) + symbols;
    }

    // Declared before _freeWidth, which is measured with this font during initialisation.
    const QFont _freeFont;
    const int _freeWidth;
    std::optional<NoteDivision> _division;
    bool _clamped = false;
    QColor _color;
    QImage _glyph;
    QPixmap _warning;
    QPixmap _chevron;
};

// ---- The division list --------------------------------------------------------

namespace {

/// One row of the list: "Free" or a glyph, and a checkmark on the current row.
class DivisionRowButton final : public Clickable {
public:
    // A row keeps its division for life, so its glyph is drawn once here; _division must be
    // declared before _glyph, which is made from it.
    DivisionRowButton(const DivisionRow& row, QPixmap check, QWidget* parent)
        : Clickable(parent), _division(row.division), _check(std::move(check)),
          _glyph(_division ? NoteGlyphView::tintedTemplate(*_division, faceWhite(1.0)) : QImage()) {
        setAccessibleName(_division ? QString::fromUtf8(_division->label().data(),
                                                        static_cast<int>(_division->label().size()))
                                    : QStringLiteral("Free"));
        setMinimumWidth(rowMinimumWidth);
        setFixedHeight(_division ? rowGlyphHeight : freeRowHeight);
        setState(row);
    }

    // Changes only what can differ while the list exists. Qt sends no mouse events to a disabled
    // widget, so a row that cannot be chosen needs no test when clicked.
    void setState(const DivisionRow& row) {
        _current = row.current;
        setEnabled(row.enabled);
        update();
    }
    bool isCurrent() const { return _current; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Applies to everything drawn after it, the checkmark included.
        if (!isEnabled()) painter.setOpacity(disabledRowOpacity);
        const QColor ink = faceWhite(1.0);
        if (_division) {
            NoteGlyphView::paintFitted(painter, _glyph, QRectF(0, 0, glyphWidth(rowGlyphHeight), rowGlyphHeight));
        } else {
            painter.setFont(freeFont());
            painter.setPen(ink);
            painter.drawText(QRectF(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Free"));
        }
        // Flush with the right edge and centred in height: 5.5 down in a glyph row of 22, 2.5 in
        // the "Free" row of 16.
        if (_current) painter.drawPixmap(QPointF(width() - checkmarkSize, (height() - checkmarkSize) / 2.0), _check);
    }

private:
    std::optional<NoteDivision> _division;
    QPixmap _check;
    QImage _glyph;
    bool _current = false;
};

}  // namespace

/// The list as a popup under the button: it closes on a choice, or when the
/// user clicks anywhere else.
class DivisionPicker final : public QFrame {
public:
    // Builds the rows once, in the order given; setRows() later updates them in place. Each row's
    // click handler holds its own copy of the callback and of its division, so the vector passed
    // in need not outlive the constructor.
    DivisionPicker(const std::vector<DivisionRow>& rows, std::function<void(std::optional<NoteDivision>)> chosen,
                   QWidget* parent)
        : QFrame(parent, Qt::Popup) {
        setFrameShape(QFrame::Box);
        setLineWidth(1);
        setAutoFillBackground(true);
        QPalette colors = palette();
        colors.setColor(QPalette::Window, brellin::ui::KitColors::controlBackground());
        colors.setColor(QPalette::WindowText, brellin::ui::KitColors::separator());
        setPalette(colors);

        auto* content = new QWidget;
        content->setAutoFillBackground(false);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(pickerPadding, pickerPadding, pickerPadding, pickerPadding);
        column->setSpacing(rowSpacing);
        const QPixmap check = symbol("checkmark", faceWhite(1.0), checkmarkSize);
        for (const DivisionRow& row : rows) {
            auto* button = new DivisionRowButton(row, check, content);
            button->clicked = [chosen, division = row.division] { chosen(division); };
            column->addWidget(button);
            _rows.push_back(button);
        }

        _scroll = new QScrollArea(this);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Hands the ownership of content to the scroll area. The layout has to be on content
        // before this call, or the widget would not be shown properly.
        _scroll->setWidget(content);
        _scroll->setWidgetResizable(true);
        _scroll->viewport()->setAutoFillBackground(false);
        auto* frame = new QVBoxLayout(this);
        // Leaves room for the frame's line, which is 1 wide on each side; the sizes below add 2
        // for the same reason.
        frame->setContentsMargins(1, 1, 1, 1);
        frame->addWidget(_scroll);

        // The popup fits its rows up to the height limit and scrolls beyond it. "Free" and three
        // glyph rows need 16 + 3 * 22 for the rows, 6 for the gaps and 16 for the padding, 104 in
        // all, and the frame makes 106. When the list must scroll, the bar's width is added,
        // because sideways scrolling is off and the bar would otherwise take room from the rows.
        const QSize wanted = content->sizeHint();
        const int height = std::min(TempoSyncKnobView::pickerMaxHeight - 2, wanted.height());
        const int scrollBar = wanted.height() > height ? _scroll->verticalScrollBar()->sizeHint().width() : 0;
        setFixedSize(wanted.width() + scrollBar + 2, height + 2);
    }

    void setRows(const std::vector<DivisionRow>& rows) {
        // Rows are matched by position, so the list must come in the order the picker was built
        // with. Only the current and enabled states are taken over; surplus entries on either side
        // are left alone.
        for (std::size_t i = 0; i < rows.size() && i < _rows.size(); ++i) _rows[i]->setState(rows[i]);
    }
    QWidget* row(int index) const {
        return index >= 0 && static_cast<std::size_t>(index) < _rows.size() ? _rows[static_cast<std::size_t>(index)]
                                                                             : nullptr;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Puts the list away without calling the callback, so the selection stays as it was.
        if (event->key() == Qt::Key_Escape) {
            hide();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    QScrollArea* _scroll;
    std::vector<DivisionRowButton*> _rows;
};

// ---- The view -----------------------------------------------------------------

TempoSyncKnobView::TempoSyncKnobView(std::shared_ptr<Pedal> pedal, PedalKnob knob, TempoSyncableParam param,
                                     ViewContext context, QWidget* parent)
    : QWidget(parent), _pedal(std::move(pedal)), _knobSpec(std::move(knob)), _param(std::move(param)),
      _context(std::move(context)),
      _knob(new brellin::ui::ParameterKnob(_knobSpec.label, _knobSpec.node,
                                           brellin::ui::ParameterRange{_knobSpec.range.lower, _knobSpec.range.upper},
                                           this)),
      _dimmed(new QGraphicsOpacityEffect(_knob)), _button(new DivisionButton(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(stackSpacing);
    column->addWidget(_knob, 0, Qt::AlignHCenter);
    column->addWidget(_button, 0, Qt::AlignHCenter);

    // The effect is installed once and switched on and off by refresh(). The knob owns it from
    // setGraphicsEffect on, and giving the knob another effect would delete it and leave _dimmed
    // dangling.
    _dimmed->setOpacity(syncedKnobOpacity);
    _dimmed->setEnabled(false);
    _knob->setGraphicsEffect(_dimmed);
    // Records a finished turn as one undo step with its first and last value. Without an undo
    // history or a pedal the turn still happens, but nothing is recorded.
    _knob->onEditingEnded([this](double start, double end) {
        if (_context.undo && _pedal)
            _context.undo->recordParameterEdit(_knobSpec.label, _pedal->id(), PedalControlGroup::knob, _knobSpec.label,
                                               start, end);
    });
    _button->clicked = [this] { openDivisionPicker(); };

    // The notice's value is ignored, since refresh() reads the pedal again in any case.
    if (_pedal) _subscriptions.observe(_pedal->tempoSyncRevision().value, [this](const auto&) { refresh(); });
    // A synced value re-applied (a new tempo) can change whether the note is reached.
    _subscriptions.observe(_param.node, [this](double) { refresh(); });
    // Gives the button its first content and size, and the knob its first enabled state.
    refresh();
}

TempoSyncKnobView::~TempoSyncKnobView() = default;

QWidget* TempoSyncKnobView::divisionButton() const { return _button; }

QColor TempoSyncKnobView::divisionLabelColor() const { return _button->color(); }

// Works from the selection and tempo that refresh() last stored, so it is only as current as that
// call.
std::vector<DivisionRow> TempoSyncKnobView::rows() const { return divisionRows(_selection, _param, _tempo); }

// Reads the pedal first and then updates the views, because the clamped state, the colour and the
// rows are all derived from the stored selection and tempo. Without a pedal both are empty and the
// view looks free.
void TempoSyncKnobView::refresh() {
    _selection = _pedal ? syncedDivision(*_pedal, _param.key) : std::nullopt;
    _tempo = _pedal ? pedalTempo(*_pedal) : std::nullopt;
    // The test of _selection comes first, as it guards the dereference; a free knob is therefore
    // never clamped.
    _clamped = _selection && divisionClamped(_param, *_selection, _tempo);

    // While a division sets the value the knob cannot be turned by hand, and it is dimmed to show
    // that.
    _knob->setEnabled(!_selection);
    _dimmed->setEnabled(_selection.has_value());

    QColor color = faceWhite(_selection ? 1.0 : freeOpacity);
    // Replaces the white chosen above, so the warning colour wins over the synced look.
    if (_clamped) color = brellin::ui::KitColors::orange();
    _button->display(_selection, _clamped, color);
    _button->setToolTip(QString::fromStdString(syncHelpText(_knobSpec.label, _clamped)));
    // The picker is null until it is first opened; after that it is kept up to date even while
    // hidden.
    if (_picker) _picker->setRows(rows());
}

// Makes the picker on first use and keeps it as a child of this view, which deletes it. Later
// openings only bring its rows up to date.
void TempoSyncKnobView::openDivisionPicker() {
    if (!_picker)
        _picker = new DivisionPicker(rows(), [this](std::optional<NoteDivision> division) { choose(division); }, this);
    else
        _picker->setRows(rows());
    // Global coordinates, because a popup is a window of its own. The picker's width is fixed in
    // its constructor, so it can be centred before it is shown: with the button's middle at 200
    // and a picker 100 wide, the left edge lands at 150.
    const QPoint below = _button->mapToGlobal(QPoint(_button->width() / 2, _button->height() + 2));
    _picker->move(below.x() - _picker->width() / 2, below.y());
    _picker->show();
}

bool TempoSyncKnobView::isPickerOpen() const { return _picker && _picker->isVisible(); }

// Null while the list is closed, even though its rows still exist; the open test also guards
// against a picker that was never made.
QWidget* TempoSyncKnobView::pickerRow(int index) const { return isPickerOpen() ? _picker->row(index) : nullptr; }

// Hides the picker before anything else, so the list closes even without a pedal. It must be
// hidden and not deleted, since this runs inside the click handler of one of its rows. An empty
// division sets the parameter free.
void TempoSyncKnobView::choose(std::optional<NoteDivision> division) {
    if (_picker) _picker->hide();
    if (!_pedal) return;
    _pedal->setSync(division ? TempoSync::division(*division) : TempoSync::free(), _param.key);
    // The revision's notice comes later, through the main thread's queue;
    // the view shows the choice at once.
    refresh();
}

}  // namespace fuzzmoor::ui
