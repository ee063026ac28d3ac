/*
 * Shows the rig's state as a row of board tabs beside the mode, crossfade, volume and mute
 * controls, and sends each click or drag back to the rig. A tab keeps only its position and last
 * state: its clicks go to the bar, which looks the board up again and acts on it. Display updates
 * run the other way, from observed rig properties through refresh methods to the tabs. A change of
 * the board list rebuilds the tabs, while other changes refresh those already there. Programmatic
 * slider updates block signals, so showing a value never writes it back.
 */
#include "BrellinFuzzmoorUI/Board/BoardBarView.h"

#include "BrellinFuzzmoorUI/Board/BoardActions.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Faces/Clickable.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/LampPaint.h"
#include "BrellinUI/Foundation/SegmentedControl.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace fuzzmoor::ui {

namespace {

// White at the given opacity, from 0 for clear to 1 for solid.
QColor white(double opacity) { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, static_cast<float>(opacity)); }
// An opaque grey, from 0 for black to 1 for white.
QColor grey(double level) {
    const auto l = static_cast<float>(level);
    return QColor::fromRgbF(l, l, l);
}

QLabel* caption(const char* text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(brellin::ui::houseFont(brellin::ui::TextStyle::caption2));
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, white(0.65));
    label->setPalette(colors);
    return label;
}

// One source for both measuring and painting the title. If the two used different fonts, the
// elided text would no longer fit the width it was cut for.
QFont titleFont() {
    QFont font = brellin::ui::houseFont(brellin::ui::TextStyle::body);
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Maps 0...1 onto whole slider steps: 0.5 of 1000 gives 500, and 1.7 is limited to 1000. Values
// that are not finite, infinity included, give 0, because lround has no usable result for them.
int sliderSteps(double value, double steps) {
    return std::isfinite(value) ? static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * steps)) : 0;
}

/// A tab's one-letter badge: black on its colour while active, white on dark grey otherwise.
class BadgeButton final : public Clickable {
public:
    BadgeButton(QString letter, QColor color, QWidget* parent)
        : Clickable(parent), _letter(std::move(letter)), _color(std::move(color)) {
        setFixedSize(BoardTab::badgeSize, BoardTab::badgeSize);
        setCursor(Qt::PointingHandCursor);
    }
    void setActive(bool active) {
        // Tabs are refreshed as a group, so most calls bring no change; returning early saves a
        // repaint.
        if (active == _active) return;
        _active = active;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_active ? _color : grey(0.16));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        QFont font = brellin::ui::houseFont(brellin::ui::TextStyle::body);
        font.setPixelSize(12);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(_active ? QColor(Qt::black) : QColor(Qt::white));
        painter.drawText(rect(), Qt::AlignCenter, _letter);
    }

private:
    QString _letter;
    QColor _color;
    bool _active = false;
};

/// The tab's lamp: a green dot over its glow while the board is heard, a dark one while not.
class LampButton final : public Clickable {
public:
    explicit LampButton(QWidget* parent) : Clickable(parent) {
        setFixedSize(BoardTab::lampSize, BoardTab::lampSize);
        setCursor(Qt::PointingHandCursor);
    }
    void setLit(bool lit) {
        // As with the badges, an unchanged lamp is not repainted.
        if (lit == _lit) return;
        _lit = lit;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        brellin::ui::paintLamp(painter, QRectF(rect()).center(),
                               {.lit = brellin::ui::KitColors::green(),
                                .dark = grey(0.16),
                                .dotRadius = 6.0,
                                .glowRadius = 9.0,
                                .glowOpacity = 0.75,
                                .glowSolidTo = 0.5},
                               _lit);
    }

private:
    bool _lit = false;
};

/// The title: the whole strip takes taps, the text elided to its width.
class TitleArea final : public Clickable {
public:
    explicit TitleArea(QWidget* parent) : Clickable(parent) {
        // Only the height is fixed. The width comes from the tab's layout, and shown() elides to
        // whatever that is.
        setFixedHeight(QFontMetrics(titleFont()).height());
        setCursor(Qt::PointingHandCursor);
    }
    void setTitle(const QString& title) {
        if (title == _title) return;
        // Must be stored before shown() is called, since that elides the member and not the
        // argument.
        _title = title;
        // The full title is offered as a tool tip only when the text was cut; a title that fits
        // would just repeat itself.
        setToolTip(shown() == title ? QString() : title);
        update();
    }
    // Computed from the current width on each call, so painting, the tool tip test and
    // BoardTab::shownTitle agree without a cached string.
    QString shown() const { return QFontMetrics(titleFont()).elidedText(_title, Qt::ElideRight, width()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(titleFont());
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, shown());
    }
    // A new width can cut or uncover the title without setTitle being called, so the tool tip is
    // decided again here.
    void resizeEvent(QResizeEvent*) override { setToolTip(shown() == _title ? QString() : _title); }

private:
    QString _title;
};

}  // namespace

// ---- The bar -------------------------------------------------------------------------

BoardBarView::BoardBarView(std::shared_ptr<Fuzzmoor> fuzzmoor, EditingBoardIndex editingBoardIndex,
                           CrossfadeSeconds crossfadeSeconds, std::function<void()> onAddBoard,
                           std::optional<std::function<void()>> onClearBoards, ViewContext context, QWidget* parent)
    : QWidget(parent), _fuzzmoor(std::move(fuzzmoor)), _editing(std::move(editingBoardIndex)),
      _crossfadeSeconds(std::move(crossfadeSeconds)), _onAddBoard(std::move(onAddBoard)),
      _onClearBoards(std::move(onClearBoards)), _context(std::move(context)), _scroll(new QScrollArea(this)),
      _row(new QWidget()), _modePicker(new brellin::ui::SegmentedControl({"Solo", "Blend"})),
      _all(new QPushButton("All")), _crossfade(new QSlider(Qt::Horizontal)), _crossfadeText(nullptr),
      _volume(new QSlider(Qt::Horizontal)), _mute(new QPushButton()), _add(new QPushButton()),
      _subscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()),
      _boardSubscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()) {
    setFixedHeight(barHeight);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row grows to fill the viewport but is not squeezed below its minimum size, so a long row
    // of tabs extends past the edge and scrolls.
    _scroll->setWidgetResizable(true);
    _scroll->setWidget(_row);
    outer->addWidget(_scroll);

    auto* row = new QHBoxLayout(_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);

    // The left column: mode and "All", the crossfade, the volume and mute.
    auto* column = new QWidget(_row);
    column->setFixedWidth(columnWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(5);
    auto* first = new QHBoxLayout();
    first->setSpacing(5);
    _modePicker->setFixedWidth(104);
    _modePicker->setSelectedIndex(0);
    // The mode belongs to this view and changes nothing in the rig. It decides what the next lamp
    // click does, and the refresh is needed because the lamps' tool tips name that action.
    _modePicker->onSelectionChanged([this](int index) {
        _mode = index == 1 ? PlayMode::blend : PlayMode::solo;
        refreshTabs();
    });
    first->addWidget(_modePicker);
    brellin::ui::tintButton(*_all, brellin::ui::KitColors::orange());
    _all->setToolTip(allBoardsHelp);
    // The crossfade is read at the click, so the latest slider position applies.
    connect(_all, &QPushButton::clicked, this, [this] { _fuzzmoor->selectAllBoards(crossfade()); });
    // Sized to its word, as the segments beside it are, rather than the
    // style's 80 px least width for a labelled button.
    _all->setFixedWidth(_all->fontMetrics().horizontalAdvance(_all->text()) + 24);
    first->addWidget(_all);
    first->addStretch(1);
    stack->addLayout(first);

    auto* second = new QHBoxLayout();
    second->setSpacing(5);
    second->addWidget(caption("XFade", column));
    _crossfade->setRange(0, 100);  // steps of 0.1 s
    _crossfade->setMinimumWidth(64);
    // Step 25 stores 2.5 s. The text beside the slider is not set here; it follows through the
    // subscription to _crossfadeSeconds.
    connect(_crossfade, &QSlider::valueChanged, this, [this](int step) { _crossfadeSeconds->set(step / 10.0); });
    second->addWidget(_crossfade, 1);
    // Created here and not in the initialiser list because it needs the column as its parent. It
    // has to exist before the first refreshCrossfade.
    _crossfadeText = caption("", column);
    _crossfadeText->setFont(brellin::ui::houseFont(brellin::ui::TextStyle::caption2, true));
    second->addWidget(_crossfadeText);
    stack->addLayout(second);

    auto* third = new QHBoxLayout();
    third->setSpacing(5);
    third->addWidget(caption("Vol", column));
    _volume->setRange(0, 1000);
    _volume->setMinimumWidth(64);
    // Step 250 sets the volume to 0.25.
    connect(_volume, &QSlider::valueChanged, this, [this](int step) { _fuzzmoor->setRigVolume(step / 1000.0); });
    third->addWidget(_volume, 1);
    _mute->setIconSize(QSize(16, 16));
    // The button does not change its own look; the rigMuted subscription does that through
    // refreshRig, so a mute made elsewhere shows in the same way.
    connect(_mute, &QPushButton::clicked, this, [this] { _fuzzmoor->toggleRigMuted(); });
    third->addWidget(_mute);
    stack->addLayout(third);
    row->addWidget(column, 0, Qt::AlignVCenter);

    auto* divider = new QWidget(_row);
    divider->setFixedWidth(1);
    // A plain QWidget paints its Window colour only with this on; without it the divider would be
    // invisible.
    divider->setAutoFillBackground(true);
    QPalette dividerColor = divider->palette();
    dividerColor.setColor(QPalette::Window, white(0.18));
    divider->setPalette(dividerColor);
    row->addWidget(divider);

    _add->setParent(_row);
    _add->setFixedSize(30, 30);
    _add->setIcon(brellin::ui::IconRegistry::icon("plus", Qt::white));
    _add->setIconSize(QSize(12, 12));
    _add->setFlat(true);
    _add->setStyleSheet("QPushButton { border: 1px solid rgba(255, 255, 255, 46); border-radius: 8px; }");
    _add->setToolTip(addBoardHelp);
    connect(_add, &QPushButton::clicked, this, [this] {
        if (_onAddBoard) _onAddBoard();
    });
    row->addWidget(_add, 0, Qt::AlignVCenter);
    // The button is created only when the caller supplied a handler.
    if (_onClearBoards) {
        _clear = new QPushButton("Clear", _row);
        brellin::ui::tintButton(*_clear, brellin::ui::KitColors::red());
        _clear->setToolTip(clearBoardsHelp);
        connect(_clear, &QPushButton::clicked, this, [this] { (*_onClearBoards)(); });
        row->addWidget(_clear, 0, Qt::AlignVCenter);
    }
    // Takes up the spare width, so the tabs and buttons stay together at the left.
    row->addStretch(1);

    // A change of the list can alter the number of tabs and the gain nodes to watch, so it needs a
    // rebuild. The subscriptions below affect only what existing widgets show.
    _subscriptions->observe(_fuzzmoor->boards, [this](const auto&) { rebuildTabs(); });
    _subscriptions->observe(_fuzzmoor->activeBoardIndex, [this](const auto&) { refreshTabs(); });
    _subscriptions->observe(_fuzzmoor->bypassedBoards, [this](const auto&) { refreshTabs(); });
    _subscriptions->observe(_fuzzmoor->rigVolume, [this](double) { refreshRig(); });
    _subscriptions->observe(_fuzzmoor->rigMuted, [this](bool) { refreshRig(); });
    _subscriptions->observe(*_editing, [this](int) { refreshTabs(); });
    _subscriptions->observe(*_crossfadeSeconds, [this](double) { refreshCrossfade(); });
    // Brings the controls to the current values and makes the first tabs, once all the widgets
    // they touch exist.
    refreshRig();
    refreshCrossfade();
    rebuildTabs();
}

// Defaulted in this file because deleting the two ViewSubscriptions needs their complete type.
BoardBarView::~BoardBarView() = default;

std::shared_ptr<PedalBoard> BoardBarView::boardAt(int index) const { return ui::boardAt(*_fuzzmoor, index); }

// Limited at every read, because the shared property can be set by others to a value outside the
// slider's range.
double BoardBarView::crossfade() const { return clampedCrossfade(_crossfadeSeconds->get()); }

void BoardBarView::rebuildTabs() {
    // Dropped first, since these watch the gain nodes of the previous boards. Kept, they would
    // pile up with each rebuild.
    _boardSubscriptions->clear();
    for (BoardTab* tab : _tabs) {
        // Hidden at once but deleted later, as a rebuild can be the result of a click on one of
        // these very tabs, whose handler is then still running.
        tab->hide();
        tab->deleteLater();
    }
    _tabs.clear();
    // The cast holds because the constructor gave _row a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(_row->layout());
    const auto boards = _fuzzmoor->boards.get();
    // Tabs are made in board order, so a tab's index is also its board's position until the next
    // rebuild.
    for (std::size_t i = 0; i < boards.size(); ++i) {
        auto* tab = new BoardTab(*this, static_cast<int>(i), _row);
        // After the left column and the divider, before the add button.
        row->insertWidget(2 + static_cast<int>(i), tab, 0, Qt::AlignVCenter);
        _tabs.push_back(tab);
        const PedalBoard::OutputStageNodes& nodes = boards[i]->outputStageNodes();
        // Either node can be null, and then there is nothing to watch. A change of one board's
        // gain refreshes all the tabs.
        if (nodes.selectGainNode) _boardSubscriptions->observe(nodes.selectGainNode, [this](double) { refreshTabs(); });
        if (nodes.masterGainNode) _boardSubscriptions->observe(nodes.masterGainNode, [this](double) { refreshTabs(); });
    }
    // New tabs start with a default state, so they are filled in before the rebuild ends.
    refreshTabs();
}

void BoardBarView::refreshLabels() { refreshTabs(); }

// Builds a complete state for each tab from the rig, the editing index and the mode, so any one
// change can call it without saying what changed. Calling it repeatedly is cheap where nothing
// differs, since the title, lamp and badges skip equal values.
void BoardBarView::refreshTabs() {
    const auto boards = _fuzzmoor->boards.get();
    const std::optional<int> active = _fuzzmoor->activeBoardIndex.get();
    const int editing = _editing->get();
    for (BoardTab* tab : _tabs) {
        const int i = tab->index();
        // A refresh can come from another property while the tabs still match an older, longer
        // list. Such a tab is left as it is; reading its board would run past the end.
        if (i >= static_cast<int>(boards.size())) continue;
        const auto& board = boards[static_cast<std::size_t>(i)];
        BoardTab::State state;
        state.title = QString::fromStdString(boardTitle(board->label(), i));
        state.audible = _fuzzmoor->isBoardAudible(board);
        // An empty active index means no board is soloed, so no "S" badge lights.
        state.soloed = active && *active == i;
        state.bypassed = _fuzzmoor->isBoardBypassed(board);
        state.editing = i == editing;
        state.mode = _mode;
        // Without a master gain node the level stays empty, and the tab makes no level slider.
        if (const auto& master = board->outputStageNodes().masterGainNode) state.level = master->value();
        tab->setState(state);
    }
}

void BoardBarView::refreshRig() {
    const bool muted = _fuzzmoor->rigMuted.get();
    // Blocks the slider's signals until the method returns. Otherwise a volume of 0.1234 would be
    // shown as step 123 and written back to the rig as 0.123.
    const QSignalBlocker blocker(_volume);
    _volume->setValue(sliderSteps(_fuzzmoor->rigVolume.get(), 1000.0));
    // The muted slider keeps showing the rig's volume but cannot be moved.
    _volume->setEnabled(!muted);
    // The tint comes before the icon, because the icon takes its colour from the palette as the
    // tint left it.
    brellin::ui::tintButton(*_mute, muted ? brellin::ui::KitColors::red() : brellin::ui::KitColors::orange());
    // The symbol in the colour the tint chose for a label, dark on orange.
    _mute->setIcon(brellin::ui::IconRegistry::icon(muteSymbol(muted), _mute->palette().color(QPalette::ButtonText)));
    _mute->setToolTip(QString::fromStdString(muteHelp(muted)));
}

void BoardBarView::refreshCrossfade() {
    // Without this a crossfade of 0.25 s would round to step 3 and be stored as 0.3 s.
    const QSignalBlocker blocker(_crossfade);
    _crossfade->setValue(static_cast<int>(std::lround(crossfade() * 10.0)));
    _crossfadeText->setText(QString::fromStdString(crossfadeText(_crossfadeSeconds->get())));
}

// Only selects the board for editing; what is heard does not change. The orange frame moves when
// the subscription to _editing refreshes the tabs.
void BoardBarView::tapTitle(int index) { _editing->set(index); }

// Passes the raw crossfade, as clickBoardLamp does its own clamping.
void BoardBarView::clickLamp(int index) { clickBoardLamp(*_fuzzmoor, index, _mode, _crossfadeSeconds->get()); }

// Solos in either mode, unlike the lamp, which follows the mode picker.
void BoardBarView::clickSolo(int index) {
    if (const auto board = boardAt(index)) _fuzzmoor->soloBoard(board, crossfade());
}

void BoardBarView::clickBypass(int index) {
    if (const auto board = boardAt(index)) _fuzzmoor->setBoardBypassed(board, !_fuzzmoor->isBoardBypassed(board));
}

// Flips the board's audible state even in solo mode, where a lamp click would solo it.
void BoardBarView::toggleAudible(int index) {
    if (const auto board = boardAt(index))
        _fuzzmoor->setBoardAudible(board, !_fuzzmoor->isBoardAudible(board), crossfade());
}

void BoardBarView::setLevel(int index, double level) { setBoardLevel(*_fuzzmoor, index, level); }

// Takes the same route as any other removal, so it becomes an undo step when the context has a
// coordinator, and the editing index is kept in range. With three boards and the last one edited,
// deleting that one moves the index from 2 to 1.
void BoardBarView::deleteBoard(int index) {
    if (boardAt(index)) removeBoards(*_fuzzmoor, _context.undo.get(), {index}, *_editing);
}

std::unique_ptr<QMenu> BoardBarView::makeMenu(int index) {
    auto menu = std::make_unique<QMenu>();
    const auto board = boardAt(index);
    // The caller always gets a menu, empty when the position has no board.
    if (!board) return menu;
    menu->addAction("Edit This Board", this, [this, index] { _editing->set(index); });
    // The wording is fixed when the menu is built, but the action reads the state again when
    // chosen. It holds the position, not the board, and toggleAudible does nothing if that
    // position has gone.
    menu->addAction(QString::fromStdString(audibleMenuText(_fuzzmoor->isBoardAudible(board))), this,
                    [this, index] { toggleAudible(index); });
    menu->addSeparator();
    menu->addAction("Delete Board", this, [this, index] { deleteBoard(index); });
    return menu;
}

// ---- A tab ---------------------------------------------------------------------------

BoardTab::BoardTab(BoardBarView& bar, int index, QWidget* parent)
    : QWidget(parent), _bar(bar), _index(index), _title(new TitleArea(this)), _lamp(new LampButton(this)),
      _solo(new BadgeButton("S", brellin::ui::KitColors::meterYellow(), this)),
      _bypass(new BadgeButton("B", brellin::ui::KitColors::orange(), this)) {
    setFixedWidth(BoardBarView::tabWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(5);
    stack->addWidget(_title);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(_lamp, 0, Qt::AlignVCenter);
    buttons->addWidget(_solo, 0, Qt::AlignVCenter);
    buttons->addWidget(_bypass, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    // The callbacks use _index, which is set at construction; when the boards change, the bar
    // makes new tabs instead of renumbering these.
    static_cast<Clickable*>(_title)->clicked = [this] { _bar.tapTitle(_index); };
    static_cast<Clickable*>(_lamp)->clicked = [this] { _bar.clickLamp(_index); };
    static_cast<Clickable*>(_solo)->clicked = [this] { _bar.clickSolo(_index); };
    static_cast<Clickable*>(_bypass)->clicked = [this] { _bar.clickBypass(_index); };
    _solo->setToolTip(soloBadgeHelp);
}

void BoardTab::setState(const State& state) {
    // The slider is made on the first state that has a level and then kept. Range and height are
    // set before connecting, so setting it up sends nothing to the rig.
    if (state.level && !_level) {
        _level = new QSlider(Qt::Horizontal, this);
        _level->setRange(0, 1000);
        _level->setFixedHeight(14);
        static_cast<QVBoxLayout*>(layout())->addWidget(_level);
        connect(_level, &QSlider::valueChanged, this, [this](int step) { _bar.setLevel(_index, step / 1000.0); });
    }
    _state = state;
    // These casts to classes private to this file hold because the constructor created exactly
    // these widgets.
    static_cast<TitleArea*>(_title)->setTitle(state.title);
    static_cast<LampButton*>(_lamp)->setLit(state.audible);
    static_cast<BadgeButton*>(_solo)->setActive(state.soloed);
    static_cast<BadgeButton*>(_bypass)->setActive(state.bypassed);
    _lamp->setToolTip(QString::fromStdString(lampHelp(state.mode, state.audible)));
    _bypass->setToolTip(QString::fromStdString(bypassBadgeHelp(state.bypassed)));
    // A state without a level leaves an existing slider where it was. The blocker stops setValue
    // from calling setLevel, which would replace a gain of 0.12345 with the rounded 0.123.
    if (_level && state.level) {
        const QSignalBlocker blocker(_level);
        _level->setValue(sliderSteps(*state.level, 1000.0));
    }
    // The frame's colour depends on _state.editing and is painted by the tab itself, so the
    // children's own repaints do not cover it.
    update();
}

QString BoardTab::shownTitle() const { return static_cast<TitleArea*>(_title)->shown(); }

void BoardTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel because a pen is centred on its path: the 2-pixel editing frame reaches
    // one pixel outwards and would otherwise be clipped.
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(grey(0.14));
    painter.drawRoundedRect(frame, 8, 8);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(_state.editing ? QPen(brellin::ui::KitColors::orange(), 2.0) : QPen(white(0.18), 1.0));
    painter.drawRoundedRect(frame, 8, 8);
}

void BoardTab::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = _bar.makeMenu(_index);
    // popup returns while the menu is still open, so the unique_ptr must not delete it at the end
    // of this method. Ownership is released and the menu deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu.release()->popup(event->globalPos());
}

}  // namespace fuzzmoor::ui
