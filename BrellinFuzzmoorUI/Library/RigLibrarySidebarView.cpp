/*
 * Draws the library column and turns what the player does in it into store edits or callbacks.
 * Changes of the store and the coordinator arrive through subscriptions; rebuild then lays the
 * entries of the chosen tab out as items with fixed positions and hands them to the list, which
 * makes row widgets only near the visible part. A row holds an id and ready texts, and the sidebar
 * looks the entry up again when it is clicked, dragged or asked for its menu, so a rig already
 * gone is passed over. Reorders go to the store, not to the list.
 */
#include "BrellinFuzzmoorUI/Library/RigLibrarySidebarView.h"

#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"
#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocument.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/RigLibrary/RigShareFiles.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/Library/ShareOffer.h"
#include "BrellinFuzzmoorUI/PlatformTexts.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/Presenter.h"
#include "BrellinUI/Foundation/SegmentedControl.h"
#include "Platform/MainExecutor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStaticText>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

namespace fuzzmoor::ui {

namespace {

using brellin::ui::houseFont;
using brellin::ui::IconRegistry;
using brellin::ui::KitColors;
using brellin::ui::TextStyle;

constexpr int spacing = 4;
constexpr int rowPadding = 8;
constexpr int rowRadius = 6;
constexpr double currentTint = 0.22;

// `opacity` runs from 0 to 1 and is rounded to an alpha of 0 to 255: 0.12 gives 30.6 and so 31.
QColor white(double opacity) { return QColor(255, 255, 255, static_cast<int>(std::lround(opacity * 255.0))); }

// The length is passed along because a string_view need not end in a zero byte.
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

/// A one-pixel rule in white at 12 %.
QWidget* makeRule(QWidget* parent) {
    auto* rule = new QWidget(parent);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, white(0.12));
    rule->setPalette(palette);
    return rule;
}

QLabel* makeNote(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(houseFont(TextStyle::caption));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, white(0.4));
    label->setPalette(palette);
    return label;
}

QToolButton* makeToolButton(std::string_view icon, std::string_view help, std::function<void()> action,
                            QWidget* parent) {
    auto* button = new QToolButton(parent);
    // White on the orange tint, as the tinted buttons' titles are.
    button->setIcon(IconRegistry::icon(icon, Qt::white));
    button->setProperty("iconName", qt(icon));
    button->setToolTip(qt(help));
    brellin::ui::tintButton(*button, KitColors::orange());
    // The button is also the connection's context, so the stored action goes when the button does.
    // An empty action makes the click do nothing.
    QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] {
        if (action) action();
    });
    return button;
}

/// A small, still progress mark: the column keeps no timer running.
class LoadingMark final : public QWidget {
public:
    explicit LoadingMark(QWidget* parent) : QWidget(parent) { setFixedSize(12, 12); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(white(0.4), 2.0, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at the top and sweeps three quarters round to the right, leaving the upper
        // right quarter open. With the 2 pixel pen it covers 0.5 to 11.5 and stays inside the 12
        // pixel widget.
        painter.drawArc(QRectF(1.5, 1.5, 9, 9), 90 * 16, 270 * 16);
    }
};

/// A thin handle on no groove, as the column's quiet look wants. The style's
/// own bar draws gradients and fills its whole height on every paint, which
/// cost the column more than all its rows together.
class SlimScrollBar final : public QScrollBar {
public:
    explicit SlimScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
        // Only the handle is painted, so Qt has to draw what lies behind it first. Marked as
        // opaque, the rest of the bar would keep stale pixels as the handle moves.
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStyleOptionSlider option;
        initStyleOption(&option);
        // Where the style places the handle, so a drag grabs what is drawn.
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        if (handle.isEmpty()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(isSliderDown() ? 0.5 : 0.3));
        const qreal thickness = 6.0;
        // center() gives a whole pixel, and the extra half moves to its middle. A handle 15 wide
        // at x 0 has its centre at 7, so the 6 pixel bar runs from 4.5 to 10.5.
        const QRectF bar(handle.center().x() + 0.5 - thickness / 2, handle.top() + 1, thickness, handle.height() - 2);
        painter.drawRoundedRect(bar, thickness / 2, thickness / 2);
    }
};

}  // namespace

// ---- One rig's row ------------------------------------------------------------

class RigRow final : public QAbstractButton {
public:
    // `reorderable` lets a row both start a drag and take a drop. It is fixed for the row's life,
    // while name, caption and the current mark can change later.
    RigRow(RigLibrarySidebarView& sidebar, platform::Uuid id, QString name, QString caption, bool reorderable,
           QWidget* parent)
        : QAbstractButton(parent),
          _sidebar(sidebar),
          _id(id),
          _name(std::move(name)),
          _caption(std::move(caption)),
          _reorderable(reorderable) {
        // paintEvent does not draw this text, but the sidebar's rows() reads the name from it, so
        // it has to follow _name here and in setTexts.
        setText(_name);
        setContextMenuPolicy(Qt::CustomContextMenu);
        setAcceptDrops(reorderable);
        connect(this, &QAbstractButton::clicked, this, [this] { _sidebar.selectRig(_id); });
        connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            std::unique_ptr<QMenu> menu = _sidebar.makeRowMenu(_id);
            if (!menu) return;
            // popup() returns at once, so the menu must outlive this function: it deletes itself
            // on closing, and the unique_ptr gives it up. Kept in the pointer, it would be
            // destroyed as soon as it opened.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu.release()->popup(mapToGlobal(at));
        });
    }

    const platform::Uuid& id() const { return _id; }
    const QString& caption() const { return _caption; }
    bool reorderable() const { return _reorderable; }
    void setTexts(QString name, QString caption) {
        if (name == _name && caption == _caption) return;
        _name = std::move(name);
        _caption = std::move(caption);
        // Forces the next paint to shorten the new texts even though the width is the same.
        _elidedWidth = -1;
        setText(_name);
        update();
    }
    bool isCurrent() const { return _current; }
    void setCurrent(bool current) {
        if (current == _current) return;
        _current = current;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (_current) {
            QColor tint = KitColors::orange();
            tint.setAlphaF(currentTint);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawRoundedRect(QRectF(rect()), rowRadius, rowRadius);
        }
        // The padding comes off both sides, so a row 200 wide leaves 184 for the texts.
        const QRect inner = rect().adjusted(rowPadding, rowPadding, -rowPadding, -rowPadding);
        if (_elidedWidth != inner.width()) {
            // Shortened and laid out once per width and text, not on every paint.
            _elidedWidth = inner.width();
            _shownName = staticText(QFontMetrics(nameFont()).elidedText(_name, Qt::ElideRight, inner.width()));
            _shownCaption =
                staticText(QFontMetrics(captionFont()).elidedText(_caption, Qt::ElideRight, inner.width()));
        }
        painter.setFont(nameFont());
        painter.setPen(Qt::white);
        painter.drawStaticText(inner.topLeft(), _shownName);
        painter.setFont(captionFont());
        painter.setPen(white(0.5));
        static const int nameHeight = QFontMetrics(nameFont()).height();
        // The name's line height and the gap of 2 match the sum in RigListContent's constructor;
        // change one and the caption no longer fits the row.
        painter.drawStaticText(QPoint(inner.left(), inner.top() + nameHeight + 2), _shownCaption);
    }

    static QStaticText staticText(const QString& text) {
        QStaticText laid(text);
        // The default format guesses whether a text is rich; a rig named with tags must appear as
        // it was typed.
        laid.setTextFormat(Qt::PlainText);
        return laid;
    }

    // Being local to the function, the font is made at the first use. A static member would be
    // made before the application exists.
    static const QFont& nameFont() {
        static const QFont font = houseFont(TextStyle::body);
        return font;
    }
    static const QFont& captionFont() {
        static const QFont font = houseFont(TextStyle::caption2);
        return font;
    }

    void mousePressEvent(QMouseEvent* event) override {
        // The place the drag distance is measured from in mouseMoveEvent.
        if (event->button() == Qt::LeftButton) _pressedAt = event->position().toPoint();
        QAbstractButton::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        // Short moves stay with the button so that a shaky click still selects. With a start
        // distance of 10, a move of 3 across and 4 down counts as 7 and is no drag yet; 6 and 4
        // make 10 and start one.
        if (!_reorderable || !(event->buttons() & Qt::LeftButton) ||
            (event->position().toPoint() - _pressedAt).manhattanLength() < QApplication::startDragDistance()) {
            QAbstractButton::mouseMoveEvent(event);
            return;
        }
        // Takes back the press, so that the button does not also count the end of the drag as a
        // click and select the rig.
        setDown(false);
        const std::optional<RigEntry> entry = _sidebar.entryFor(_id);
        if (!entry) return;
        // Qt deletes the drag when it is over, and the drag owns its data, hence the release()
        // below. exec() blocks here until the player lets go or cancels.
        auto* drag = new QDrag(this);
        drag->setMimeData(RigLibrarySidebarView::mimeDataFor(*entry).release());
        // The drop target reorders; what it reports back is not acted on here.
        drag->exec(Qt::MoveAction);
    }

    void dragEnterEvent(QDragEnterEvent* event) override {
        // The text is not read while it hovers: text from elsewhere is accepted here too, and
        // orderAfterDrop sorts it out at the drop.
        if (_reorderable && event->mimeData()->hasText()) event->acceptProposedAction();
        else event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (_reorderable && event->mimeData()->hasText()) event->acceptProposedAction();
        else event->ignore();
    }
    void dropEvent(QDropEvent* event) override {
        if (!_reorderable || !event->mimeData()->hasText()) {
            event->ignore();
            return;
        }
        // Any text is reported as taken; only a rig's id changes the order.
        event->acceptProposedAction();
        // This row is the target, so the dropped rig ends up directly before it, wherever in the
        // row it was let go.
        _sidebar.dropOnRig(*event->mimeData(), _id);
    }

private:
    RigLibrarySidebarView& _sidebar;
    platform::Uuid _id;
    QString _name;
    QString _caption;
    bool _reorderable;
    bool _current = false;
    QPoint _pressedAt;
    // The width the shown texts were shortened for; -1 marks them as out of date.
    int _elidedWidth = -1;
    QStaticText _shownName;
    QStaticText _shownCaption;
};

// ---- The list of one tab ------------------------------------------------------

class RigListContent final : public QWidget {
public:
    // One header or row with its place already worked out by rebuild(). Items must stand in rising
    // y: materialize searches them by halves and paintEvent stops at the first one below the
    // painted area.
    struct Item {
        bool header = false;
        int y = 0;
        int height = 0;
        std::string title = {};  // a header's, or a row's name
        platform::Uuid id = {};
        std::optional<platform::JsonDate> date = {};  // a player's rig; a starter says "Starter rig"

        // Compares every field, place included, so a rig that merely moved also counts as a change
        // in setItems. A field added above takes part by itself.
        bool operator==(const Item&) const = default;
    };

    RigListContent(RigLibrarySidebarView& sidebar, QScrollArea& scroll)
        : QWidget(nullptr), _sidebar(sidebar), _scroll(scroll) {
        // Must agree with what RigRow paints: with a name line of 16 and a caption line of 13 the
        // row is 16 + 16 + 2 + 13 = 47 high, the caption starts at 26 and ends at 39, and 8 are
        // left below it.
        _rowHeight = 2 * rowPadding + QFontMetrics(houseFont(TextStyle::body)).height() + 2 +
                     QFontMetrics(houseFont(TextStyle::caption2)).height();
        _headerFont = houseFont(TextStyle::caption2);
        _headerFont.setWeight(QFont::DemiBold);
        // The 8 is empty space above the title, which paintEvent leaves out again when it draws
        // the text.
        _headerHeight = 8 + QFontMetrics(_headerFont).height();

        _emptyMine = makeNote("No saved rigs yet.\nTap New or Save to add one.", this);
        _emptyStarters = new QWidget(this);
        auto* starters = new QVBoxLayout(_emptyStarters);
        starters->setContentsMargins(0, 8, 0, 8);
        starters->setSpacing(6);
        starters->addWidget(makeNote("No starter rigs installed.", _emptyStarters));
        auto* restore = new QToolButton(_emptyStarters);
        restore->setText("Restore Starter Rigs");
        restore->setObjectName("restoreStartersButton");
        restore->setFont(houseFont(TextStyle::caption));
        brellin::ui::tintButton(*restore, KitColors::orange());
        connect(restore, &QToolButton::clicked, this, [this] {
            if (_sidebar._actions.onRestoreStarters) _sidebar._actions.onRestoreStarters();
        });
        starters->addWidget(restore, 0, Qt::AlignLeft);
        // Scrolling alone makes no rows; each change of the bar's value moves the band of live
        // ones along.
        connect(_scroll.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { materialize(); });
    }

    // Replaces the whole list. Rows are first matched by id, since their indexes may have shifted,
    // then surviving ones are moved into place, the others are dropped, and materialize makes what
    // is still lacking near the visible part.
    void setItems(std::vector<Item> items, RigTab tab) {
        // Most changes touch one rig: when the list reads the same, nothing
        // is made, moved or drawn again.
        if (tab == _tabShown && items == _items) return;
        // Has to be read before _tabShown is replaced. At the first call _tabShown is empty and
        // equals no tab, so even an empty first list gets past the return above and shows its
        // note.
        const bool sameTab = tab == _tabShown;
        _tabShown = tab;
        // A row that stays keeps its widget, so only what changed is drawn
        // again; the others may be mid-way through their own menu's action
        // and go later.
        std::map<platform::Uuid, RigRow*> kept;
        for (auto& [index, row] : _rows) {
            if (sameTab) {
                kept.emplace(row->id(), row);
                continue;
            }
            row->hide();
            row->deleteLater();
        }
        _rows.clear();
        // Compared while _items still holds the old list. A renamed rig leaves the headers alike
        // and repaints no more than its own row.
        const bool headersMoved = !sameTab || headerLayout(items) != headerLayout(_items);
        _items = std::move(items);
        for (std::size_t index = 0; index < _items.size(); ++index) {
            const Item& item = _items[index];
            if (item.header) continue;
            const auto found = kept.find(item.id);
            if (found == kept.end()) continue;
            RigRow* row = found->second;
            kept.erase(found);
            // Texts and place are all a surviving row needs. Whether it can be dragged was settled
            // when it was made and cannot differ, because rows are kept only within one tab.
            row->setTexts(QString::fromStdString(item.title), captionFor(item));
            row->setGeometry(0, item.y, width(), item.height);
            _rows.emplace(index, row);
        }
        // What is left in `kept` had no match in the new list.
        for (auto& [id, row] : kept) {
            row->hide();
            row->deleteLater();
        }
        _emptyMine->setVisible(_items.empty() && tab == RigTab::mine);
        _emptyStarters->setVisible(_items.empty() && tab == RigTab::starters);
        int height = 0;
        // Ends at the last item's lower edge, without the spacing that would follow it. The note
        // for the player's own tab stands 8 from the top and gets 8 below, hence the 16; the
        // starters' page has its margins in its own layout.
        if (!_items.empty()) height = _items.back().y + _items.back().height;
        else if (tab == RigTab::mine) height = _emptyMine->sizeHint().height() + 16;
        else height = _emptyStarters->sizeHint().height();
        _emptyMine->setGeometry(0, 8, width(), _emptyMine->sizeHint().height());
        _emptyStarters->setGeometry(0, 0, width(), _emptyStarters->sizeHint().height());
        // The scroll area stretches this widget to the viewport, so the minimum height is what
        // makes a longer list scroll.
        setMinimumHeight(height);
        // Comes after the new items and places are set: surviving rows may now lie outside the
        // band, and items that moved into it have no widget yet.
        materialize();
        // The list itself draws only the section headers.
        if (headersMoved) update();
    }

    void setCurrent(const std::optional<platform::Uuid>& id) {
        // Reaches live rows only; rows made later take the mark in materialize. An empty id equals
        // no row's, which clears every mark.
        for (auto& [index, row] : _rows) row->setCurrent(id == row->id());
    }

    std::vector<RigRow*> rows() const {
        std::vector<RigRow*> rows;
        for (const auto& [index, row] : _rows) rows.push_back(row);
        return rows;
    }

    std::vector<std::string> headers() const {
        std::vector<std::string> titles;
        for (const Item& item : _items)
            if (item.header) titles.push_back(item.title);
        return titles;
    }

    /// Makes the rows in and within one viewport of the visible part, and
    /// lets the others go.
    void materialize() {
        // The viewport may still have no height before the first layout; 1 keeps the band from
        // shrinking to nothing. With a viewport of 400 scrolled to 1000, the band runs from 600 to
        // 1800 around the visible 1000 to 1400.
        const int viewport = std::max(_scroll.viewport()->height(), 1);
        const int top = _scroll.verticalScrollBar()->value() - viewport;
        const int bottom = _scroll.verticalScrollBar()->value() + 2 * viewport;
        for (auto it = _rows.begin(); it != _rows.end();) {
            // Safe to index because setItems rebuilds _rows whenever it replaces _items.
            const Item& item = _items[it->first];
            if (item.y + item.height < top || item.y > bottom) {
                it->second->hide();
                it->second->deleteLater();
                it = _rows.erase(it);
            } else {
                ++it;
            }
        }
        // Finds by halves the first item whose lower edge reaches the band, so a long library is
        // not walked from its start at each scroll step.
        const auto first = std::lower_bound(_items.begin(), _items.end(), top,
                                            [](const Item& item, int y) { return item.y + item.height < y; });
        for (auto it = first; it != _items.end() && it->y <= bottom; ++it) {
            const std::size_t index = static_cast<std::size_t>(it - _items.begin());
            // Headers are painted by the list itself and get no widget; a row that is already live
            // is not made twice.
            if (it->header || _rows.contains(index)) continue;
            // A date is set for the player's own rigs alone, so its presence is what makes the row
            // one that can be dragged.
            auto* row = new RigRow(_sidebar, it->id, QString::fromStdString(it->title), captionFor(*it),
                                   it->date.has_value(), this);
            row->setGeometry(0, it->y, width(), it->height);
            // setCurrent may have run long before this row existed, so the mark is taken from the
            // sidebar here.
            row->setCurrent(_sidebar._currentRigID == it->id);
            // A child made after its parent became visible stays hidden until it is shown.
            row->show();
            _rows.emplace(index, row);
        }
    }

    int rowHeight() const { return _rowHeight; }
    int headerHeight() const { return _headerHeight; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // No layout manages these children, so each has to be told the new width. Their y and
        // height come from the items and stay as they are.
        for (auto& [index, row] : _rows) row->setGeometry(0, _items[index].y, width(), _items[index].height);
        _emptyMine->setGeometry(0, 8, width(), _emptyMine->sizeHint().height());
        _emptyStarters->setGeometry(0, 0, width(), _emptyStarters->sizeHint().height());
        materialize();
    }

    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setFont(_headerFont);
        painter.setPen(white(0.65));
        const QRect area = event->rect();
        for (const Item& item : _items) {
            if (item.y > area.bottom()) break;
            // Items that end above the painted area are skipped, and rows paint themselves.
            if (!item.header || item.y + item.height < area.top()) continue;
            painter.drawText(QRect(2, item.y + 8, width() - 4, item.height - 8), Qt::AlignLeft | Qt::AlignVCenter,
                             QString::fromStdString(item.title).toUpper());
        }
    }

private:
    static QString captionFor(const Item& item) {
        return item.date ? QString::fromStdString(rowDateText(*item.date)) : QString("Starter rig");
    }

    /// Where the section headers stand and what they say.
    static std::vector<std::pair<int, std::string>> headerLayout(const std::vector<Item>& items) {
        std::vector<std::pair<int, std::string>> layout;
        for (const Item& item : items)
            if (item.header) layout.emplace_back(item.y, item.title);
        return layout;
    }

    RigLibrarySidebarView& _sidebar;
    QScrollArea& _scroll;
    std::optional<RigTab> _tabShown;
    std::vector<Item> _items;
    // Live rows by their index in _items. The widgets are children of this list, so the map merely
    // points at them; a row that is dropped must leave the map and be deleted together.
    std::map<std::size_t, RigRow*> _rows;
    QLabel* _emptyMine = nullptr;
    QWidget* _emptyStarters = nullptr;
    QFont _headerFont;
    int _rowHeight = 0;
    int _headerHeight = 0;
};

// ---- The sidebar --------------------------------------------------------------

RigLibrarySidebarView::RigLibrarySidebarView(RigLibraryStore& store, Fuzzmoor& coordinator,
                                             brellin::ui::Presenter& presenter, RigLibrarySidebarActions actions,
                                             QWidget* parent)
    : QWidget(parent),
      _store(store),
      _coordinator(coordinator),
      _presenter(presenter),
      _actions(std::move(actions)),
      _desktop(systemDesktopServices()) {
    setFixedWidth(sidebarWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 6);
    column->setSpacing(spacing);

    // Header: the title and where the rigs are kept.
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* title = new QLabel("Rigs", this);
    title->setFont(houseFont(TextStyle::headline));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(titlePalette);
    header->addWidget(title);
    header->addStretch(1);
    _cloud = new QToolButton(this);
    _cloud->setObjectName("cloudIndicator");
    _cloud->setAutoRaise(true);
    _cloud->setIconSize(QSize(14, 14));
    connect(_cloud, &QToolButton::clicked, this, [this] {
        // The state is asked for at the click, not remembered from when the icon was set.
        if (_store.isCloudSupported() && !_store.isICloud() && _actions.onShowCloudStatus) _actions.onShowCloudStatus();
    });
    header->addWidget(_cloud);
    column->addLayout(header);
    column->addWidget(makeRule(this));

    // The list, or the loading note until the library has loaded.
    _content = new QStackedWidget(this);
    auto* loading = new QWidget(_content);
    auto* loadingRow = new QHBoxLayout(loading);
    loadingRow->setContentsMargins(0, 8, 0, 8);
    loadingRow->setSpacing(6);
    loadingRow->addWidget(new LoadingMark(loading));
    loadingRow->addWidget(makeNote("Loading\u2026", loading));
    loadingRow->addStretch(1);
    auto* loadingPage = new QWidget(_content);
    auto* loadingColumn = new QVBoxLayout(loadingPage);
    loadingColumn->setContentsMargins(0, 0, 0, 0);
    loadingColumn->addWidget(loading);
    loadingColumn->addStretch(1);
    // Becomes index 0 and the list page below index 1; showLoadedState chooses by these numbers.
    _content->addWidget(loadingPage);

    auto* listPage = new QWidget(_content);
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(spacing);
    // The order of the titles fixes the indexes: 0 is the player's own tab, 1 the starters, as the
    // callback below and setTab assume.
    _tabs = new brellin::ui::SegmentedControl({std::string(tabTitle(RigTab::mine)), std::string(tabTitle(RigTab::starters))},
                                              listPage);
    _tabs->setMaximumWidth(168);
    _tabs->setSelectedIndex(0);
    _tabs->onSelectionChanged([this](int index) { setTab(index == 0 ? RigTab::mine : RigTab::starters); });
    listColumn->addWidget(_tabs, 0, Qt::AlignHCenter);
    _scroll = new QScrollArea(listPage);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must come before the list is made, whose constructor connects to the bar it finds. Setting a
    // new bar later would delete that one and the connection with it, and scrolling would make no
    // more rows.
    _scroll->setVerticalScrollBar(new SlimScrollBar(_scroll));
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setWidgetResizable(true);
    // Rows lie on the column's own background, as the tint's blend assumes.
    _scroll->viewport()->setAutoFillBackground(false);
    _list = new RigListContent(*this, *_scroll);
    _scroll->setWidget(_list);
    // The scroll area fills its content by default: a second fill of the
    // visible list under rows that lie on the column's background anyway.
    _list->setAutoFillBackground(false);
    listColumn->addWidget(_scroll, 1);
    _content->addWidget(listPage);
    column->addWidget(_content, 1);
    column->addWidget(makeRule(this));

    // Toolbar.
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(0, 2, 0, 0);
    toolbar->setSpacing(6);
    // Takes a pointer to a member of the actions instead of copying the function, so each click
    // looks at _actions as it is then and passes over an empty one.
    const auto call = [this](std::function<void()> RigLibrarySidebarActions::*action) {
        return [this, action] {
            if (_actions.*action) (_actions.*action)();
        };
    };
    QToolButton* add = makeToolButton("plus", "New rig", call(&RigLibrarySidebarActions::onNew), this);
    add->setObjectName("newButton");
    QToolButton* save =
        makeToolButton("square.and.arrow.down", "Save the current rig", call(&RigLibrarySidebarActions::onSave), this);
    save->setObjectName("saveButton");
    QToolButton* saveAs = makeToolButton("doc.on.doc", "Save the current rig as a new entry",
                                         call(&RigLibrarySidebarActions::onSaveAs), this);
    saveAs->setObjectName("saveAsButton");
    toolbar->addWidget(add);
    toolbar->addWidget(save);
    toolbar->addWidget(saveAs);
    toolbar->addStretch(1);
    auto* more = new QToolButton(this);
    more->setObjectName("archiveButton");
    more->setIcon(IconRegistry::icon("ellipsis.circle", Qt::white));
    more->setProperty("iconName", "ellipsis.circle");
    more->setToolTip("Archive and library options");
    more->setAutoRaise(true);
    auto* archive = new QMenu(more);
    archive->setObjectName("archiveMenu");
    connect(archive->addAction(QString::fromUtf8("Import Archive\u2026")), &QAction::triggered, this,
            call(&RigLibrarySidebarActions::onImportArchive));
    connect(archive->addAction(QString::fromUtf8("Export Archive\u2026")), &QAction::triggered, this,
            call(&RigLibrarySidebarActions::onExportArchive));
    archive->addSeparator();
    connect(archive->addAction("Restore Starter Rigs"), &QAction::triggered, this,
            call(&RigLibrarySidebarActions::onRestoreStarters));
    archive->addSeparator();
    QAction* erase = archive->addAction(QString::fromUtf8("Erase All Rigs\u2026"));
    erase->setProperty("destructive", true);
    connect(erase, &QAction::triggered, this, call(&RigLibrarySidebarActions::onEraseAll));
    // Popped up by hand, as an instant popup would, without the menu arrow a
    // button with a menu draws (a style sheet to hide it costs every paint).
    connect(more, &QToolButton::clicked, archive,
            [more, archive] { archive->popup(more->mapToGlobal(QPoint(0, more->height()))); });
    toolbar->addWidget(more);
    column->addLayout(toolbar);

    // The store tells its changes on the main thread, inside its edits: the
    // list is rebuilt once, on the next turn, however many came.
    _subscriptions.hold(_store.subscribeEntries([this](const std::vector<RigEntry>&) { scheduleRebuild(); }));
    // Subscribing comes after the widgets are built, because the callbacks use _content, _cloud
    // and _list.
    _subscriptions.hold(_store.subscribeLoaded([this](const bool&) { showLoadedState(); }));
    _subscriptions.hold(_store.subscribeICloud([this](const bool&) { updateCloudIndicator(); }));
    _subscriptions.observe(_coordinator.currentRigID, [this](const std::optional<platform::Uuid>& id) {
        // Stored first: the tab switch below may rebuild the list, and materialize reads this
        // value to mark new rows.
        _currentRigID = id;
        _list->setCurrent(id);
        syncTabToCurrentRig();
    });
    // Read by hand so that the first rows know the current rig, whether or not observing reports a
    // value that already holds.
    _currentRigID = _coordinator.currentRigID.get();
    updateCloudIndicator();
    showLoadedState();
    // setTab rebuilds only when the tab changes, so the first list has to be laid out here.
    rebuild();
}

RigLibrarySidebarView::~RigLibrarySidebarView() = default;

void RigLibrarySidebarView::setShareServices(platform::StandardFolders folders,
                                             std::shared_ptr<DesktopServices> desktop) {
    _shareFolders = std::move(folders);
    _desktop = std::move(desktop);
}

std::unique_ptr<QMimeData> RigLibrarySidebarView::mimeDataFor(const RigEntry& entry) {
    auto data = std::make_unique<QMimeData>();
    // The id as text is the whole contract between drag and drop: orderAfterDrop parses it back
    // and finds the rig by it.
    data->setText(QString::fromStdString(entry.id().toString()));
    return data;
}

std::vector<RigLibrarySidebarView::RowInfo> RigLibrarySidebarView::rows() const {
    std::vector<RowInfo> rows;
    // Covers the live rows only, so a long library gives fewer rows here than it has;
    // sectionTitles does cover the whole list.
    for (RigRow* row : _list->rows())
        rows.push_back({row->id(), row->text().toStdString(), row->caption().toStdString(), row->isCurrent(),
                        row->reorderable(), row});
    std::sort(rows.begin(), rows.end(), [](const RowInfo& a, const RowInfo& b) { return a.widget->y() < b.widget->y(); });
    return rows;
}

std::vector<std::string> RigLibrarySidebarView::sectionTitles() const {
    std::vector<std::string> titles;
    // Upper-cased as paintEvent does it, and through QString so that letters beyond ASCII change
    // as well.
    for (const std::string& title : _list->headers()) titles.push_back(QString::fromStdString(title).toUpper().toStdString());
    return titles;
}

void RigLibrarySidebarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncTabToCurrentRig();
}

void RigLibrarySidebarView::setTab(RigTab tab) {
    if (tab == _tab) return;
    // Set before the control is touched, so if that reports the selection back, the call finds the
    // tab unchanged and stops.
    _tab = tab;
    _tabs->setSelectedIndex(tab == RigTab::mine ? 0 : 1);
    rebuild();
}

// A tab picked by hand therefore lasts until the coordinator reports a current rig on the other
// tab or the column is shown again.
void RigLibrarySidebarView::syncTabToCurrentRig() { setTab(tabForCurrentRig(_currentRigID)); }

void RigLibrarySidebarView::showLoadedState() { _content->setCurrentIndex(_store.isLoaded() ? 1 : 0); }

void RigLibrarySidebarView::updateCloudIndicator() {
    std::string_view icon;
    QString help;
    // Support is asked first: without it the tooltip names the local folder, and whether iCloud is
    // in use no longer matters.
    if (!_store.isCloudSupported()) {
        icon = "internaldrive";
        help = qt(PlatformTexts::localStorageHelpPrefix) + QString::fromStdString(_store.directory().string());
    } else if (_store.isICloud()) {
        icon = "icloud";
        help = qt(PlatformTexts::cloudSyncedHelp);
    } else {
        icon = "icloud.slash";
        help = qt(PlatformTexts::cloudUnavailableHelp);
    }
    _cloud->setIcon(IconRegistry::icon(icon, white(0.65)));
    _cloud->setProperty("iconName", qt(icon));
    _cloud->setToolTip(help);
    // Only the unavailable cloud is a button; the other two are plain marks.
    _cloud->setCursor(icon == "icloud.slash" ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void RigLibrarySidebarView::scheduleRebuild() {
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    platform::MainExecutor::current().post([this, alive = std::weak_ptr<int>(_lifetime)] {
        // The posted job can run after the sidebar is gone, so no member may be touched before
        // this check.
        if (!alive.lock()) return;
        // Cleared before the rebuild, so that a change arriving during it queues another one
        // instead of being lost.
        _rebuildQueued = false;
        rebuild();
    });
}

void RigLibrarySidebarView::rebuild() {
    // userRigs and starterGroups point into these entries, so they must not change until the items
    // are built.
    const std::vector<RigEntry>& entries = _store.entries();
    std::vector<RigListContent::Item> items;
    int y = 0;
    // Gives each item the next free place. With a header 21 high and rows of 47, the header stands
    // at 0, the first row at 21 + 4 = 25 and the second at 25 + 47 + 4 = 76.
    const auto add = [&](RigListContent::Item item, int height) {
        item.y = y;
        item.height = height;
        y += height + spacing;
        items.push_back(std::move(item));
    };
    if (_tab == RigTab::mine) {
        // Only this branch sets a date, which decides both the caption and whether the row can be
        // dragged.
        for (const RigEntry* entry : userRigs(entries))
            add({.title = entry->name(), .id = entry->id(), .date = entry->savedAt()}, _list->rowHeight());
    } else {
        for (const StarterGroup& group : starterGroups(entries)) {
            add({.header = true, .title = std::string(group.category.rawValue())}, _list->headerHeight());
            for (const RigEntry* entry : group.entries)
                add({.title = entry->name(), .id = entry->id()}, _list->rowHeight());
        }
    }
    _list->setItems(std::move(items), _tab);
}

// Hands back a copy, so the caller can go on using it while the store changes.
std::optional<RigEntry> RigLibrarySidebarView::entryFor(const platform::Uuid& id) const {
    for (const RigEntry& entry : _store.entries())
        if (entry.id() == id) return entry;
    return std::nullopt;
}

void RigLibrarySidebarView::selectRig(const platform::Uuid& id) {
    if (const std::optional<RigEntry> entry = entryFor(id); entry && _actions.onSelect) _actions.onSelect(*entry);
}

void RigLibrarySidebarView::dropOnRig(const QMimeData& data, const platform::Uuid& target) {
    // The order names every entry of the library, starters included, not just the rows of the open
    // tab. Without a valid order the store is left alone.
    if (auto order = orderAfterDrop(_store.entries(), data.text().toStdString(), target)) _store.applyOrder(*order);
}

std::unique_ptr<QMenu> RigLibrarySidebarView::makeRowMenu(const platform::Uuid& id) {
    const std::optional<RigEntry> entry = entryFor(id);
    if (!entry) return nullptr;
    // Whether the rig can be shared is asked once, as the menu opens.
    bool shareable = true;
    // Encodes the document merely to see whether it throws. The bytes are dropped, and shareRig
    // encodes again when the item is chosen.
    try {
        (void)FuzzmoorDocument(*entry).data();
    } catch (const std::exception&) {
        shareable = false;
    }
    auto menu = std::make_unique<QMenu>();
    for (const RowMenuItem& item : rowMenu(*entry, userRigs(_store.entries()), shareable)) {
        if (item.kind == RowMenuItem::Kind::divider) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(item.title));
        action->setEnabled(item.enabled);
        action->setProperty("destructive", item.destructive);
        if (item.kind == RowMenuItem::Kind::share) action->setIcon(IconRegistry::icon("square.and.arrow.up"));
        // The entry is copied into the handler, so the callbacks get the rig as it was when the
        // menu opened. The sidebar is the connection's context, which cuts it off if the sidebar
        // goes first.
        connect(action, &QAction::triggered, this, [this, kind = item.kind, entry = *entry] {
            using Kind = RowMenuItem::Kind;
            const auto call = [&](const std::function<void(const RigEntry&)>& action) {
                if (action) action(entry);
            };
            switch (kind) {
            case Kind::moveUp:
            case Kind::moveDown:
                // The order is worked out from the library as it stands at the click, not as the
                // menu opened; if the neighbour has gone by then, nothing is applied.
                if (auto order = orderAfterMove(_store.entries(), entry.id(), kind == Kind::moveUp))
                    _store.applyOrder(*order);
                break;
            case Kind::rename: call(_actions.onRename); break;
            case Kind::duplicate: call(_actions.onDuplicate); break;
            case Kind::share: shareRig(entry); break;
            case Kind::remove: call(_actions.onDelete); break;
            case Kind::divider: break;
            }
        });
    }
    return menu;
}

void RigLibrarySidebarView::shareRig(const RigEntry& entry) {
    std::filesystem::path file;
    // Encoding and writing share one handler: if either throws, the player sees the error's own
    // text and nothing is offered.
    try {
        // The file's name is made from the cleaned-up rig name, while the title of the offer below
        // shows the name as it is.
        const RigShareItem item{sanitizedShareFileName(entry.name()), FuzzmoorDocument(entry).data()};
        file = writeShareTemporaryFile(item.data, item.filenameBase, _shareFolders);
    } catch (const std::exception& error) {
        _presenter.alert({"Couldn\u2019t Share Rig", error.what()});
        return;
    }
    offerSharedFile(_presenter, file, "Share \u201C" + entry.name() + "\u201D", _desktop);
}

}  // namespace fuzzmoor::ui
