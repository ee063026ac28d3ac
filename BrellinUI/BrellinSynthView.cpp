/*
 * Builds a scrolling grid of knobs, one for each UI parameter of a synth. discover() turns the
 * synth's registered members and the optional metadata into entries, the constructor makes a knob
 * from each entry in the same order, and layOut() places the knobs by index. Layout runs once at
 * construction and again whenever the scroll area's viewport is resized, as the column count
 * follows the viewport's width.
 */
#include "BrellinUI/BrellinSynthView.h"

#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinUI/ParameterKnob.h"
#include "BrellinUI/SynthViewLayout.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace brellin::ui {

namespace {

constexpr double knobDragSensitivity = 200.0;

ParameterRange checkedRange(const std::string& name, const BrellinAUParameterInfo& info) {
    const double lower = info.minValue;
    const double upper = info.maxValue;
    // A bound that is no finite number would have the knob write one to the
    // parameter, and through it to the render.
    if (!std::isfinite(lower) || !std::isfinite(upper))
        throw std::invalid_argument("synth view: the range of \"" + name + "\" must be finite");
    // Equal bounds pass. NaN was refused above, so this comparison can be relied on.
    if (upper < lower)
        throw std::invalid_argument("synth view: the maximum of \"" + name + "\" lies below its minimum");
    return {lower, upper};
}

}  // namespace

// id copies the name before propertyName moves it away. Members are initialised in the order the
// class declares them, not the order written here, so id has to be declared first.
BrellinSynthView::Entry::Entry(std::string propertyName_, std::string displayName_,
                               std::shared_ptr<UIParamNode> node_, ParameterRange range_)
    : id(propertyName_), propertyName(std::move(propertyName_)), displayName(std::move(displayName_)),
      node(std::move(node_)), range(range_) {}

// Metadata is looked up by registered name; a name in it that matches no UI member is ignored. One
// bad range throws and no entries are returned.
std::vector<BrellinSynthView::Entry> BrellinSynthView::discover(const SynthesizerBase& synth,
                                                                const Metadata& metadata) {
    std::vector<Entry> entries;
    // Members register as they are constructed: base classes first, each in
    // declaration order, which is the panel's order.
    for (const ParameterMember* member : synth.parameterMembers()) {
        if (member->kind() != ParameterMember::Kind::ui) continue;
        const auto* param = dynamic_cast<const UIParam*>(member);
        if (param == nullptr) continue;  // a UI member whose node views cannot observe
        std::string name = member->registeredName();
        const auto info = metadata.find(name);
        if (info == metadata.end()) {
            // Copied before name is moved into the entry; without metadata the registered name
            // doubles as the caption.
            std::string caption = name;
            entries.emplace_back(std::move(name), std::move(caption), param->node(),
                                 ParameterRange{brellinSynthViewDefaultMin, brellinSynthViewDefaultMax});
            continue;
        }
        const ParameterRange range = checkedRange(name, info->second);
        std::string caption = info->second.displayName.value_or(name);
        entries.emplace_back(std::move(name), std::move(caption), param->node(), range);
    }
    return entries;
}

BrellinSynthView::BrellinSynthView(const SynthesizerBase& synth, const Metadata& metadata, QWidget* parent)
    : QWidget(parent), _entries(discover(synth, metadata)), _scroll(new QScrollArea(this)), _grid(new QWidget) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_scroll);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // layOut() sizes the grid itself; a resizable scroll area would override that size.
    _scroll->setWidgetResizable(false);
    _knobs.reserve(_entries.size());
    for (const Entry& entry : _entries) {
        auto* knob = new ParameterKnob(entry.displayName, entry.node, entry.range, _grid);
        knob->setDragSensitivity(knobDragSensitivity);
        _knobs.push_back(knob);
    }
    // The grid was created without a parent; the scroll area takes ownership of it here.
    _scroll->setWidget(_grid);
    // The layout depends on the viewport's width, which is narrower than the view by the scroll
    // bar, so the viewport's own resize events are watched.
    _scroll->viewport()->installEventFilter(this);
    layOut();
}

BrellinSynthView::~BrellinSynthView() = default;

QSize BrellinSynthView::sizeHint() const {
    // Room for one to four columns: no knobs still give 1, three give 3 and seven give 4.
    const int columns = static_cast<int>(std::min<std::size_t>(std::max<std::size_t>(_knobs.size(), 1), 4));
    const double width = 2 * brellinSynthViewMargin + columns * brellinSynthViewColumnMinWidth +
                         (columns - 1) * brellinSynthViewGridSpacing;
    return QSize(static_cast<int>(width) + _scroll->verticalScrollBar()->sizeHint().width(), 240);
}

bool BrellinSynthView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize) layOut();
    // The base filter returns false, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void BrellinSynthView::layOut() {
    const double inner = _scroll->viewport()->width() - 2 * brellinSynthViewMargin;
    const SynthViewGrid grid = synthViewGrid(inner);
    _columns = grid.columns;
    // The first knob's preferred height serves for every row.
    const int rowHeight = _knobs.empty() ? 0 : _knobs.front()->sizeHint().height();
    double bottom = 0.0;
    for (std::size_t i = 0; i < _knobs.size(); ++i) {
        const SynthViewCell cell = synthViewCell(static_cast<int>(i), grid, rowHeight);
        // Cell positions don't include the margin, so it is added here. The width is rounded down
        // to keep a knob from growing past its column.
        _knobs[i]->setGeometry(static_cast<int>(std::lround(brellinSynthViewMargin + cell.x)),
                               static_cast<int>(std::lround(brellinSynthViewMargin + cell.y)),
                               static_cast<int>(std::floor(grid.columnWidth)), rowHeight);
        // After the loop this holds the lower edge of the last knob's row. With no knobs it stays
        // 0 and the grid is just the two margins high.
        bottom = cell.y + rowHeight;
    }
    // There is one gap fewer than there are columns: three columns take three widths and two gaps.
    const double usedWidth = grid.columns * grid.columnWidth + (grid.columns - 1) * brellinSynthViewGridSpacing;
    _grid->resize(static_cast<int>(std::ceil(usedWidth + 2 * brellinSynthViewMargin)),
                  static_cast<int>(std::ceil(bottom + 2 * brellinSynthViewMargin)));
}

}  // namespace brellin::ui
