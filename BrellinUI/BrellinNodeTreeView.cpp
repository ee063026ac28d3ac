/*
 * Turns a copied node snapshot and a set of open node serials into a flat list of rows, painted by
 * one widget in a scroll area instead of one widget per node. A new snapshot, a click, either
 * button or a showing with nothing open changes one of those two inputs and then calls relayout,
 * which rebuilds the list through outlineRows and Outline::setRows. Painting and hit testing share
 * one fixed row pitch, so a row's place follows from its index alone. The outline reports a click
 * by serial, because a rebuild can shift the indexes.
 */
#include "BrellinUI/BrellinNodeTreeView.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinUI/BrellinWindow.h"
#include "BrellinUI/Foundation/Divider.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStaticText>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace brellin::ui {

namespace {

constexpr int listPadding = 4;  // above the first row and below the last
constexpr int rowSpacing = 2;
constexpr int markerWidth = 12;
constexpr int gap = 6;
constexpr double dotDiameter = 6.0;

// Laying the text out in `font` here makes size() give the width in that font, which paintEvent
// needs to place the count and the tag. Plain text, because the default format would read a name
// with tags in it as rich text.
QStaticText prepared(const QString& text, const QFont& font) {
    QStaticText prepared(text);
    prepared.setTextFormat(Qt::PlainText);
    prepared.prepare(QTransform(), font);
    return prepared;
}

}  // namespace

// ---- The outline -------------------------------------------------------------------

class BrellinNodeTreeView::Outline final : public QWidget {
public:
    // The strings are fixed once setRows has built the row, so a layout cached by a paint stays
    // right. The caches are mutable because paintEvent reaches the rows by const reference.
    struct Row {
        OutlineRow outline;
        QString name;
        QString count;
        QString tag;
        // Made when first drawn: most rows of a long tree never are.
        mutable std::optional<QStaticText> nameText;
        mutable std::optional<QStaticText> countText;
        mutable std::optional<QStaticText> tagText;
    };

    Outline(std::function<void(std::uint64_t)> toggle, QWidget* parent)
        : QWidget(parent), _toggle(std::move(toggle)), _nameFont(houseFont(TextStyle::callout, true)),
          _smallFont(houseFont(TextStyle::caption2, true)), _name(_nameFont), _small(_smallFont),
          _expandedIcon(IconRegistry::icon("chevron.down", KitColors::secondary())),
          _collapsedIcon(IconRegistry::icon("chevron.right", KitColors::secondary())) {
        _rowHeight = static_cast<int>(std::ceil(_name.height()));
    }

    // Replaces all rows, so cached layouts go too and are made again as rows are drawn. The width
    // is kept, since the scroll area sets it; the height is set here because the area does not
    // resize its widget.
    void setRows(const std::vector<OutlineRow>& rows) {
        _rows.clear();
        _rows.reserve(rows.size());
        for (const OutlineRow& outline : rows) {
            Row row{outline, QString::fromStdString(outline.node->displayName), QString(),
                    QString::fromStdString(nodeTag(outline.node->serial)), {}, {}, {}};
            if (outline.isContainer) row.count = QString::fromStdString(childCountText(outline.node->children.size()));
            _rows.push_back(std::move(row));
        }
        resize(width(), contentHeight());
        update();
    }

    const std::vector<Row>& rows() const { return _rows; }
    int rowTop(int index) const { return listPadding + index * (_rowHeight + rowSpacing); }
    int rowHeight() const { return _rowHeight; }
    // Spacing lies between rows only: at a row height of 16, three rows take 8 + 48 + 4 = 60.
    // Without rows, max stops the spacing going negative and 8 is left.
    int contentHeight() const {
        const int count = static_cast<int>(_rows.size());
        return 2 * listPadding + count * _rowHeight + std::max(0, count - 1) * rowSpacing;
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect exposed = event->rect();
        const int pitch = _rowHeight + rowSpacing;
        // Narrows the loop to the exposed rows. At a pitch of 18, an exposed 40 to 75 gives (40 -
        // 4) / 18 = 2 and (75 - 4) / 18 = 3. Without rows `last` is -1 and nothing is drawn.
        const int first = std::max(0, (exposed.top() - listPadding) / pitch);
        const int last = std::min(static_cast<int>(_rows.size()) - 1, (exposed.bottom() - listPadding) / pitch);
        // The pixels ceil added to the row height are split above and below the text: a font
        // height of 15.4 and an ascent of 12 put the baseline 0.3 + 12 = 12.3 below the row's top.
        const double baselineOffset = (_rowHeight - _name.height()) / 2.0 + _name.ascent();
        for (int i = first; i <= last; ++i) {
            const Row& row = _rows[static_cast<std::size_t>(i)];
            const int top = rowTop(i);
            const double baseline = top + baselineOffset;
            const int markerX = row.outline.depth * outlineIndentPerDepth;
            if (row.outline.isContainer) {
                const int icon = 10;
                (row.outline.isExpanded ? _expandedIcon : _collapsedIcon)
                    .paint(&painter, QRect(markerX, top + (_rowHeight - icon) / 2, icon, icon));
            } else {
                // On the text's middle: a dot the height of a small letter.
                painter.setPen(Qt::NoPen);
                painter.setBrush(KitColors::tertiary());
                const double middle = baseline - _name.xHeight() / 2.0;
                painter.drawEllipse(QRectF(markerX, middle - dotDiameter / 2.0, dotDiameter, dotDiameter));
            }
            double x = markerX + markerWidth + gap;
            if (!row.nameText) row.nameText = prepared(row.name, _nameFont);
            painter.setFont(_nameFont);
            painter.setPen(KitColors::primaryText());
            painter.drawStaticText(QPointF(x, baseline - _name.ascent()), *row.nameText);
            x += row.nameText->size().width() + gap;
            painter.setFont(_smallFont);
            const double smallTop = baseline - _small.ascent();
            if (row.outline.isContainer) {
                if (!row.countText) row.countText = prepared(row.count, _smallFont);
                painter.setPen(KitColors::secondary());
                painter.drawStaticText(QPointF(x, smallTop), *row.countText);
                x += row.countText->size().width() + gap;
            }
            if (!row.tagText) row.tagText = prepared(row.tag, _smallFont);
            painter.setPen(KitColors::tertiary());
            painter.drawStaticText(QPointF(x, smallTop), *row.tagText);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        _pressed = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint().y()) : -1;
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        const int row = rowAt(event->position().toPoint().y());
        // The release must land on the pressed row, so dragging to another row cancels the click.
        // Without row >= 0, two misses would match as -1 == -1.
        const bool clicked = event->button() == Qt::LeftButton && row >= 0 && row == _pressed;
        // Cleared before the toggle, which leads back to setRows and empties _rows. The serial is
        // passed by value, and nothing here may use the row after that call.
        _pressed = -1;
        // The whole row answers a click; a synth's row has nothing to do.
        if (clicked && _rows[static_cast<std::size_t>(row)].outline.isContainer)
            _toggle(_rows[static_cast<std::size_t>(row)].outline.node->serial);
    }

private:
    // The padding check must come first: integer division rounds towards zero, so y = 1 would
    // otherwise land on row 0. At a row height of 16 and a pitch of 18, y = 20 leaves a remainder
    // of 16 and falls in the gap, while y = 22 is row 1.
    int rowAt(int y) const {
        const int pitch = _rowHeight + rowSpacing;
        if (y < listPadding) return -1;
        const int index = (y - listPadding) / pitch;
        if (index >= static_cast<int>(_rows.size()) || (y - listPadding) % pitch >= _rowHeight) return -1;
        return index;
    }

    std::function<void(std::uint64_t)> _toggle;
    QFont _nameFont;
    QFont _smallFont;
    QFontMetricsF _name;
    QFontMetricsF _small;
    QIcon _expandedIcon;
    QIcon _collapsedIcon;
    int _rowHeight = 16;
    std::vector<Row> _rows;
    int _pressed = -1;
};

namespace {

/// The outline scrolls up and down, always as wide as the area shows.
class OutlineArea final : public QScrollArea {
public:
    explicit OutlineArea(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setWidgetResizable(false);
        viewport()->setAutoFillBackground(false);
    }

protected:
    bool viewportEvent(QEvent* event) override {
        // The area leaves its widget's size alone, so the new width is passed on here. The
        // viewport can be resized before setWidget has run, hence the null check.
        if (event->type() == QEvent::Resize && widget() != nullptr)
            widget()->resize(viewport()->width(), widget()->height());
        return QScrollArea::viewportEvent(event);
    }
};

}  // namespace

// ---- The view ----------------------------------------------------------------------

BrellinNodeTreeView::BrellinNodeTreeView(NodeTreeMirror& mirror, QWidget* parent)
    : BrellinNodeTreeView(mirror, nullptr, parent) {}

// The engine must not be null, since its mirror is read here. It is copied, not moved, because the
// order in which the arguments are evaluated is not fixed.
BrellinNodeTreeView::BrellinNodeTreeView(std::shared_ptr<SynthesisEngine> engine, QWidget* parent)
    : BrellinNodeTreeView(engine->nodeTreeMirror(), engine, parent) {}

BrellinNodeTreeView::BrellinNodeTreeView(NodeTreeMirror& mirror, std::shared_ptr<SynthesisEngine> engine,
                                         QWidget* parent)
    : QWidget(parent), _engine(std::move(engine)), _snapshot(mirror.snapshot()),
      _expandAll(new QPushButton(QStringLiteral("Expand All"), this)),
      _collapseAll(new QPushButton(QStringLiteral("Collapse All"), this)), _scroll(new OutlineArea(this)),
      _outline(new Outline([this](std::uint64_t serial) { toggle(serial); }, this)) {
    setMinimumSize(320, 220);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Node Tree"), this);
    title->setFont(houseFont(TextStyle::headline));
    header->addWidget(title);
    header->addStretch(1);
    for (QPushButton* button : {_expandAll, _collapseAll}) {
        button->setFont(houseFont(TextStyle::caption));
        header->addWidget(button);
    }
    connect(_expandAll, &QPushButton::clicked, this, [this] { expandAll(); });
    connect(_collapseAll, &QPushButton::clicked, this, [this] { collapseAll(); });
    column->addLayout(header);
    column->addWidget(new Divider(this));
    _scroll->setWidget(_outline);
    // Has to follow setWidget, which turns the widget's background fill on; the view's own fill
    // shows through instead.
    _outline->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);
    relayout();
    _subscriptions.observeOnPublishingThread(mirror, [this](const NodeTreeSnapshot& snapshot) {
        setSnapshot(snapshot);
    });
}

BrellinNodeTreeView::~BrellinNodeTreeView() = default;

std::unique_ptr<BrellinWindow> BrellinNodeTreeView::presentInWindow(std::shared_ptr<SynthesisEngine> engine,
                                                                    std::string title, int width, int height) {
    auto window = std::make_unique<BrellinWindow>(std::move(title), width, height);
    window->open([engine = std::move(engine)] { return new BrellinNodeTreeView(engine); });
    return window;
}

// The open set is left as it is. The rows are rebuilt at once, so none made from the old snapshot
// is painted or clicked.
void BrellinNodeTreeView::setSnapshot(const NodeTreeSnapshot& snapshot) {
    _snapshot = snapshot;
    relayout();
}

void BrellinNodeTreeView::toggle(std::uint64_t serial) {
    // erase returns 0 when the serial was closed, and only then is it inserted. Serials inside a
    // closed container stay in the set, so reopening it brings back what was open below.
    if (_expanded.erase(serial) == 0) _expanded.insert(serial);
    relayout();
}

void BrellinNodeTreeView::expandAll() {
    _expanded = allContainers(_snapshot);
    relayout();
}

void BrellinNodeTreeView::collapseAll() {
    _expanded.clear();
    relayout();
}

void BrellinNodeTreeView::relayout() { _outline->setRows(outlineRows(_snapshot, _expanded)); }

void BrellinNodeTreeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // An empty set is the whole test, so a view that was collapsed, hidden and shown again opens
    // its top containers once more.
    if (_expanded.empty()) {
        _expanded = topExpansion(_snapshot);
        relayout();
    }
}

void BrellinNodeTreeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), KitColors::controlBackground());
}

int BrellinNodeTreeView::rowCount() const { return static_cast<int>(_outline->rows().size()); }

BrellinNodeTreeView::RowText BrellinNodeTreeView::row(int index) const {
    const Outline::Row& row = _outline->rows().at(static_cast<std::size_t>(index));
    return {row.outline.depth, row.name, row.count, row.tag, row.outline.isContainer, row.outline.isExpanded};
}

QRect BrellinNodeTreeView::rowRect(int index) const {
    // mapTo takes in the scroll offset, so the rectangle moves as the list scrolls and can lie
    // outside the visible part. The index is not checked.
    const QPoint origin = _outline->mapTo(this, QPoint(0, _outline->rowTop(index)));
    return QRect(origin, QSize(_outline->width(), _outline->rowHeight()));
}

}  // namespace brellin::ui
