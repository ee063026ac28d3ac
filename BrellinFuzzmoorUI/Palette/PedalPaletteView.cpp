/*
 * Builds the pedal palette as a column or as two rows of cards, and lets a card be clicked or
 * dragged. rebuild() is the single path to the screen: it replaces the whole content widget with
 * one made from the registry's names and the active filter. A filter chosen in the menu goes
 * through setFilter() and ends there too, as does a change of the shared filter property. Cards
 * know nothing of the palette; they run the callback they were given or start a drag with their
 * payload.
 */
#include "BrellinFuzzmoorUI/Palette/PedalPaletteView.h"

#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoorUI/Board/FlowPayload.h"
#include "BrellinFuzzmoorUI/Palette/CategoryFilterMenu.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/TextDrag.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>
#include <tuple>

namespace fuzzmoor::ui {

namespace {

using brellin::ui::houseFont;
using brellin::ui::TextStyle;

// The paddings are used for wrapping, for measuring and for painting a card, so all three follow
// when one is changed here.
constexpr int padX = 10;
constexpr int padY = 7;
constexpr int stackSpacing = 6;
constexpr int rowSpacing = 14;
constexpr double cornerRadius = 7;

QColor white(double opacity) {
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString upper(std::string_view text) { return qtext(text).toUpper(); }

QLabel* header(QWidget* parent, const QString& text, const QColor& color) {
    auto* label = new QLabel(text, parent);
    QFont font = houseFont(TextStyle::callout);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QFont titleFont() { return houseFont(TextStyle::callout); }

/// `text` in at most `lines` lines of `width`, the last one elided at its end.
QString layOutLines(const QString& text, const QFont& font, int width, int lines) {
    // All lines but the last are broken by QTextLayout; the last takes the whole remainder,
    // elided. With `lines` 2 the loop runs once; with 1 it does not run and the full text is
    // elided to a single line.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList kept;
    int consumed = 0;
    for (int i = 0; i < lines - 1; ++i) {
        QTextLine line = layout.createLine();
        // An invalid line means the text ran out early; fewer lines are then returned.
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // Trimming drops the space at which the line was broken.
        kept.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    const QString rest = text.mid(consumed).trimmed();
    if (!rest.isEmpty()) kept.push_back(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
    // The line breaks serve twice: drawText() honours them, and heightForWidth() counts them.
    return kept.join('\n');
}

/// The same, each text shaped once per font, width and count: the cards are
/// the same every time the palette is built again, and the shaping costs more
/// than all the rest of a card. Main thread, as the cards are.
QString elidedLines(const QString& text, const QFont& font, int width, int lines) {
    // A card narrower than its two paddings leaves no width for a caption and gets none.
    if (text.isEmpty() || width <= 0) return {};
    using Key = std::tuple<QString, QString, int, int>;
    static std::map<Key, QString> shaped;
    // The font's key describes its size and style too, so one text in two sizes makes two entries.
    Key key{text, font.key(), width, lines};
    if (const auto found = shaped.find(key); found != shaped.end()) return found->second;
    // A bound for a window resized over many widths.
    if (shaped.size() > 8192) shaped.clear();
    // The result is returned by value, so a later clear() cannot pull a string from under a card.
    return shaped.emplace(std::move(key), layOutLines(text, font, width, lines)).first->second;
}

}  // namespace

// ---------------------------------------------------------------- the card

PaletteCard::PaletteCard(Look look, std::function<void()> clicked, std::string payload, int fixedWidth,
                         QWidget* parent)
    : QWidget(parent),
      _look(std::move(look)),
      _title(_look.title.toStdString()),
      _clicked(std::move(clicked)),
      _payload(std::move(payload)),
      _fixedWidth(fixedWidth) {
    // A fixedWidth of 0 lets the card grow with its column. The height-for-width flag is what
    // makes layouts ask heightForWidth(), as the caption may wrap to more lines on a narrow card.
    QSizePolicy policy(fixedWidth > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (fixedWidth > 0) setFixedWidth(fixedWidth);
    setCursor(Qt::PointingHandCursor);
    // 200 is a provisional width, the same as in sizeHint(); resizeEvent() lays the caption out
    // again at the real one.
    layOutCaption(fixedWidth > 0 ? fixedWidth : 200);
}

// Makes a new object per call, or returns null for a card without a payload.
QMimeData* PaletteCard::mimeData() const {
    if (_payload.empty()) return nullptr;
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(_payload));
    return data;
}

QSize PaletteCard::sizeHint() const {
    const int width = _fixedWidth > 0 ? _fixedWidth : 200;
    return {width, heightForWidth(width)};
}

// Layouts ask for the same width repeatedly, so the last answer is kept. It stays valid because
// the look is set at construction and none of the methods here changes it.
int PaletteCard::heightForWidth(int width) const {
    if (width == _heightWidth) return _height;
    const int titleHeight = QFontMetrics(titleFont()).height();
    const QString caption = elidedLines(_look.caption, houseFont(TextStyle::caption2), width - 2 * padX,
                                        _look.captionLines);
    // The 2 is the gap between title and caption, which paintEvent() repeats. A caption with one
    // line break counts as two lines; an empty one adds neither gap nor line.
    const int captionHeight =
        caption.isEmpty() ? 0 : 2 + static_cast<int>(caption.count('\n') + 1) * QFontMetrics(houseFont(TextStyle::caption2)).height();
    _heightWidth = width;
    _height = padY + titleHeight + captionHeight + padY;
    return _height;
}

// Keeps the wrapped caption for paintEvent(), which then draws without shaping text.
void PaletteCard::layOutCaption(int width) {
    QFont font = houseFont(TextStyle::caption2);
    font.setPixelSize(_look.captionPixels);
    _shownCaption = elidedLines(_look.caption, font, width - 2 * padX, _look.captionLines);
}

void PaletteCard::resizeEvent(QResizeEvent*) { layOutCaption(width()); }

void PaletteCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset puts the 1 px outline fully inside the widget and on whole pixels; on
    // the bare edge half of it would be clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(shape, _look.fill);
    painter.setPen(QPen(_look.stroke, 1.0));
    painter.drawPath(shape);

    const QFont title = titleFont();
    const int titleHeight = QFontMetrics(title).height();
    const int iconSize = _look.plus ? 10 : 0;
    // The plus sign takes its 10 px and a gap of 4 from the title. A card 200 wide leaves 200 - 20
    // - 14 = 166 for the title, or 180 without the plus.
    const QRect titleRect(padX, padY, width() - 2 * padX - (iconSize ? iconSize + 4 : 0), titleHeight);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(title).elidedText(_look.title, Qt::ElideRight, titleRect.width()));
    if (_look.plus) {
        const QRect iconRect(width() - padX - iconSize, padY + (titleHeight - iconSize) / 2, iconSize, iconSize);
        brellin::ui::IconRegistry::icon("plus", white(0.4)).paint(&painter, iconRect);
    }
    if (!_shownCaption.isEmpty()) {
        QFont font = houseFont(TextStyle::caption2);
        font.setPixelSize(_look.captionPixels);
        painter.setFont(font);
        painter.setPen(_look.captionColor);
        painter.drawText(QRect(padX, padY + titleHeight + 2, width() - 2 * padX, height() - padY - titleHeight - 2),
                         Qt::AlignLeft | Qt::AlignTop, _shownCaption);
    }
}

// Only a left press arms the card. The position is kept as the start from which the drag distance
// is measured.
void PaletteCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _pressed = true;
    _pressAt = event->position().toPoint();
}

void PaletteCard::mouseMoveEvent(QMouseEvent* event) {
    // Without a payload the press stays armed however far the pointer moves, so such a card can
    // still be clicked.
    if (!_pressed || _payload.empty()) return;
    // Small movements are ignored, so a slightly shaky click remains a click.
    if (!brellin::ui::beyondDragDistance(_pressAt, event->position().toPoint())) return;
    // A drag is no click: the press ends here, whatever the drop does.
    _pressed = false;
    brellin::ui::runTextDrag(*this, mimeData(), _pressAt, false);
}

void PaletteCard::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the card cancels the click; after a drag _pressed is already false.
    const bool click = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (click && _clicked) {
        // From a copy: the action may rebuild the palette that holds this card.
        const std::function<void()> clicked = _clicked;
        // Keep this the last step: nothing of the card may be used once the action has run.
        clicked();
    }
}

// ---------------------------------------------------------------- the palette

PedalPaletteView::PedalPaletteView(std::function<void(const std::string&)> onAdd,
                                   std::function<void(RoutingAction)> onRouting, Qt::Orientation axis,
                                   bool showsFilterMenu, std::shared_ptr<FilterProperty> externalFilter,
                                   QWidget* parent)
    : QWidget(parent),
      _onAdd(std::move(onAdd)),
      _onRouting(std::move(onRouting)),
      _axis(axis),
      _showsFilterMenu(showsFilterMenu),
      _externalFilter(std::move(externalFilter)),
      _subscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()) {
    // rebuild() reaches this layout through layout(), so it must exist before the first rebuild.
    // It holds just the content widget.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (_externalFilter)
        _subscriptions->observe(*_externalFilter, [this](const Filter&) { rebuild(); });
    rebuild();
}

PedalPaletteView::~PedalPaletteView() = default;

PedalPaletteView::Filter PedalPaletteView::activeFilter() const {
    // The ui:: prefix is needed, as the member of the same name hides the free function. No shared
    // property gives an empty outer optional; a shared one holding none gives an inner empty one,
    // and both fall back to _internalFilter.
    return ui::activeFilter(_externalFilter ? std::optional<Filter>(_externalFilter->get()) : std::nullopt,
                            _internalFilter);
}

// Writes one filter or the other, never both: with a shared property _internalFilter keeps its
// initial value. The explicit rebuild() is what updates a palette that has no property to observe.
void PedalPaletteView::setFilter(Filter filter) {
    if (_externalFilter)
        _externalFilter->set(filter);
    else
        _internalFilter = filter;
    rebuild();
}

std::vector<std::string> PedalPaletteView::headers() const { return _headers; }

// Throws the old content away and builds anew, so there is no partial update to keep in step. The
// order matters: old widget out, lists emptied, new sections built, filter label set last.
void PedalPaletteView::rebuild() {
    if (_content) {
        // Never deleted at once: the rebuild may run from one of its own menus.
        _content->hide();
        // Deletion waits for the event loop, so the old content is hidden and taken from the
        // layout now; otherwise it would share the space with the new one.
        layout()->removeWidget(_content);
        _content->deleteLater();
    }
    // These lists point into the old content, which is about to be deleted.
    _pedalCards.clear();
    _routingCards.clear();
    _rows.clear();
    _headers.clear();
    // pedalsHeader() sets it again only when the palette shows the menu.
    _filterMenu = nullptr;

    _content = new QWidget(this);
    auto* stack = new QVBoxLayout(_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(rowSpacing);
    // Order first, filter second; the result is also kept in _shownNames.
    _shownNames = filteredNames(paletteOrderedNames(PedalRegistry::builtIn().names()), activeFilter());
    if (_axis == Qt::Vertical)
        buildColumn(stack, _shownNames);
    else
        buildStrip(stack, _shownNames);
    // Takes up spare height, so the sections stay together at the top.
    stack->addStretch(1);
    layout()->addWidget(_content);
    // A child added to a parent that is already visible stays hidden until it is shown.
    _content->show();
    // A new CategoryFilterMenu starts as "All", so it has to be given the active filter after each
    // rebuild.
    refreshFilterLabel();
    updateGeometry();
}

// The vertical form has no category sections: the cards follow the palette order under a single
// header, with routing above them.
void PedalPaletteView::buildColumn(QVBoxLayout* stack, const std::vector<std::string>& names) {
    stack->addWidget(routingSection(_content, Qt::Vertical));
    auto* pedals = new QWidget(_content);
    auto* column = new QVBoxLayout(pedals);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(stackSpacing);
    column->addWidget(pedalsHeader(pedals, Qt::Horizontal));
    for (const std::string& name : names) column->addWidget(pedalCard(pedals, name));
    stack->addWidget(pedals);
}

// Fills _headers in reading order: "PEDALS", the other categories, "ROUTING", then cabinet and amp
// where the filter leaves them any names.
void PedalPaletteView::buildStrip(QVBoxLayout* stack, const std::vector<std::string>& names) {
    const PaletteRows sections = paletteRows(paletteGroups(names));
    // Each call adds a row below the previous one, so the order of the two calls decides which is
    // on top.
    const auto row = [&]() {
        auto* widget = new QWidget(_content);
        auto* layout = new QHBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(rowSpacing);
        layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        _rows.push_back(widget);
        stack->addWidget(widget);
        return std::pair{widget, layout};
    };
    const auto [first, firstLayout] = row();
    firstLayout->addWidget(pedalsHeader(first, Qt::Vertical), 0, Qt::AlignTop);
    for (const PaletteGroup& group : sections.others) firstLayout->addWidget(section(first, group), 0, Qt::AlignTop);
    const auto [second, secondLayout] = row();
    secondLayout->addWidget(routingSection(second, Qt::Horizontal), 0, Qt::AlignTop);
    if (sections.cabinet) secondLayout->addWidget(section(second, *sections.cabinet), 0, Qt::AlignTop);
    if (sections.amp) secondLayout->addWidget(section(second, *sections.amp), 0, Qt::AlignTop);
}

QWidget* PedalPaletteView::section(QWidget* parent, const PaletteGroup& group) {
    auto* widget = new QWidget(parent);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(stackSpacing);
    column->addWidget(header(widget, upper(group.category.displayName()), categoryColor(group.category, 0.9)));
    // Kept beside the label so headers() can report the titles without searching the widgets.
    _headers.push_back(upper(group.category.displayName()).toStdString());
    auto* cards = new QHBoxLayout;
    cards->setSpacing(stackSpacing);
    cards->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (const std::string& name : group.names) cards->addWidget(pedalCard(widget, name), 0, Qt::AlignTop);
    column->addLayout(cards);
    return widget;
}

QWidget* PedalPaletteView::pedalsHeader(QWidget* parent, Qt::Orientation direction) {
    auto* widget = new QWidget(parent);
    // The casts give both branches of the conditional the same type, which it requires.
    QBoxLayout* layout = direction == Qt::Horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(widget))
                                                     : static_cast<QBoxLayout*>(new QVBoxLayout(widget));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(stackSpacing);
    layout->addWidget(header(widget, "PEDALS", white(0.7)));
    _headers.push_back("PEDALS");
    // In the column form the stretch pushes the filter menu to the right edge; in the strip it
    // sits below the title.
    if (direction == Qt::Horizontal) layout->addStretch(1);
    if (_showsFilterMenu) {
        // A choice made here rebuilds the palette and so replaces this very menu while its
        // callback is still running.
        _filterMenu = new CategoryFilterMenu([this](Filter filter) { setFilter(filter); }, widget);
        layout->addWidget(_filterMenu, 0, direction == Qt::Horizontal ? Qt::AlignVCenter : Qt::AlignLeft);
    }
    return widget;
}

// The `cards` direction arranges the cards only; the title is above them either way.
QWidget* PedalPaletteView::routingSection(QWidget* parent, Qt::Orientation cards) {
    auto* widget = new QWidget(parent);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(stackSpacing);
    column->addWidget(header(widget, "ROUTING", white(0.7)));
    _headers.push_back("ROUTING");
    QBoxLayout* list = cards == Qt::Horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout)
                                               : static_cast<QBoxLayout*>(new QVBoxLayout);
    list->setSpacing(stackSpacing);
    for (const RoutingItem& item : routingItems) {
        PaletteCard::Look look{.fill = QColor::fromRgbF(0.1f, 0.1f, 0.1f),
                               .stroke = white(0.4),
                               .title = qtext(item.title),
                               .caption = qtext(item.caption),
                               .captionColor = white(0.5),
                               .captionPixels = 10,
                               .captionLines = 1,
                               .plus = false};
        // The empty payload makes a routing card clickable but not draggable. Width 0 lets it
        // stretch in the vertical form.
        auto* card = new PaletteCard(std::move(look), [this, action = item.action] { if (_onRouting) _onRouting(action); },
                                     {}, _axis == Qt::Horizontal ? cardWidth : 0, widget);
        _routingCards.push_back(card);
        list->addWidget(card, 0, Qt::AlignTop);
    }
    column->addLayout(list);
    return widget;
}

PaletteCard* PedalPaletteView::pedalCard(QWidget* parent, const std::string& name) {
    const PedalCategory category = PedalCategory::category(name);
    PaletteCard::Look look{.fill = categoryColor(category, 0.22),
                           .stroke = categoryColor(category, 0.65),
                           .title = QString::fromStdString(name),
                           .caption = QString::fromStdString(PedalRegistry::summary(name)),
                           .captionColor = white(0.55),
                           .captionPixels = 10,
                           .captionLines = 2,
                           .plus = true};
    // The name is captured by copy, because a rebuild started by the click replaces the list it
    // came from. Clicking reports the name itself, dragging carries addPayload(name).
    auto* card = new PaletteCard(std::move(look), [this, name] { if (_onAdd) _onAdd(name); }, addPayload(name),
                                 _axis == Qt::Horizontal ? cardWidth : 0, parent);
    // Appended as the cards are built, so the order matches the one on screen.
    _pedalCards.push_back(card);
    return card;
}

void PedalPaletteView::refreshFilterLabel() {
    // The pointer is null in a palette built without the filter menu.
    if (_filterMenu) _filterMenu->showFilter(activeFilter());
}

}  // namespace fuzzmoor::ui
