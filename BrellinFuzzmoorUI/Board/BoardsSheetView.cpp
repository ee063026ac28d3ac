/*
 * Runs a window-modal dialog that lists the rig's boards as rows with a lamp, a solo button, an
 * editable name, an Edit button and, where the board has a master gain node, a level slider.
 * Clicks and drags go from a row or the list model to the sheet, which changes the rig. The
 * display is refreshed from the rig through subscriptions: a changed board list builds the rows
 * anew, while a changed active index or gain only updates the state of existing rows. Rows hold
 * plain positions, so they are valid only until the board list changes.
 */
#include "BrellinFuzzmoorUI/Board/BoardsSheetView.h"

#include "BrellinFuzzmoorUI/Board/BoardActions.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Faces/Clickable.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/SegmentedControl.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace fuzzmoor::ui {

namespace {

// Private drag format whose payload is a bare run of row numbers, written by mimeData and read
// back in dropMimeData. Both ends must stream the same integer type.
constexpr const char* rowsFormat = "application/x-fuzzmoor-board-rows";
constexpr int rowHeight = 44;

QColor grey(double level) {
    const auto l = static_cast<float>(level);
    return QColor::fromRgbF(l, l, l);
}

// Maps a level of 0 to 1 onto the slider's 0 to 1000, so 0.25 gives 250 and 1.7 is clamped to
// 1000. NaN and infinities are caught first and give 0, since rounding them to an integer has no
// defined result.
int steps(double value) { return std::isfinite(value) ? static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 1000.0)) : 0; }

// Round indicator, green when lit and dark grey otherwise. It keeps only what setLit was told; a
// click does not light it, the next refresh from the rig does.
class SheetLamp final : public Clickable {
public:
    explicit SheetLamp(QWidget* parent) : Clickable(parent) { setFixedSize(16, 16); }
    void setLit(bool lit) {
        // Every refresh calls this for every row, so an unchanged value must not cost a repaint.
        if (lit != _lit) {
            _lit = lit;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(_lit ? brellin::ui::KitColors::green() : grey(0.16));
        painter.setPen(QPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.3f), 0.5));
        painter.drawEllipse(QRectF(rect()).center(), 7.0, 7.0);
    }

private:
    bool _lit = false;
};

// The "S" button, yellow with black text while soloed. Like the lamp, it shows the state last set
// and does not toggle itself on a click.
class SheetSolo final : public Clickable {
public:
    explicit SheetSolo(QWidget* parent) : Clickable(parent) { setFixedSize(28, 28); }
    void setSoloed(bool soloed) {
        if (soloed != _soloed) {
            _soloed = soloed;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor off = brellin::ui::KitColors::secondary();
        off.setAlphaF(0.2f);
        painter.setBrush(_soloed ? brellin::ui::KitColors::meterYellow() : off);
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
        QFont font = brellin::ui::houseFont(brellin::ui::TextStyle::body);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(_soloed ? QColor(Qt::black) : brellin::ui::KitColors::primaryText());
        painter.drawText(rect(), Qt::AlignCenter, "S");
    }

private:
    bool _soloed = false;
};

}  // namespace

/// The list's rows as positions: a drop hands the dragged positions to the
/// sheet's move and reports no move of its own, so the list is only ever
/// rebuilt from the rig.
class BoardListModel final : public QAbstractListModel {
public:
    // The model stores no rows. It asks `count` each time, so it follows the board list without a
    // copy, and passes drops on through `move`.
    BoardListModel(std::function<int()> count, std::function<void(std::vector<int>, int)> move, QObject* parent)
        : QAbstractListModel(parent), _count(std::move(count)), _move(std::move(move)) {}

    // Nothing has to change between the two calls because the count is read live. The reset makes
    // the view drop its selection and index widgets, so row widgets must be set again afterwards.
    void reset() {
        beginResetModel();
        endResetModel();
    }
    // A valid parent has no children, which keeps the list flat.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : _count(); }
    // Supplies only the row height, as the visible content is the widget placed on each index.
    QVariant data(const QModelIndex& index, int role) const override {
        return index.isValid() && role == Qt::SizeHintRole ? QVariant(QSize(0, rowHeight)) : QVariant();
    }
    // Only the root accepts drops, so the view steers a drag to the gaps between rows instead of
    // onto a row. Without the root's flag no drop would be possible at all.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::ItemIsDropEnabled;
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override { return {rowsFormat}; }
    // Row numbers are written in the order the view hands them over, which need not be ascending.
    // The caller takes ownership of the returned object.
    QMimeData* mimeData(const QModelIndexList& indexes) const override {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        for (const QModelIndex& index : indexes) stream << index.row();
        auto* data = new QMimeData();
        data->setData(rowsFormat, bytes);
        return data;
    }
    // Decodes the dragged rows and passes them on with a destination counted in the list as it
    // stands, with the dragged rows still in place. With three boards, the gap above the second
    // row gives 1 and the empty space below the last gives 3. The result is false even after a
    // move was passed on, so it says nothing about success.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) override {
        if (action != Qt::MoveAction || !data->hasFormat(rowsFormat)) return false;
        QDataStream stream(data->data(rowsFormat));
        std::vector<int> sources;
        while (!stream.atEnd()) {
            int source = -1;
            stream >> source;
            sources.push_back(source);
        }
        // Dropped on a row: before it; between rows: at `row`; past the last: the end.
        const int destination = row >= 0 ? row : parent.isValid() ? parent.row() : _count();
        _move(std::move(sources), destination);
        return false;
    }

private:
    std::function<int()> _count;
    std::function<void(std::vector<int>, int)> _move;
};

// Widgets made here without a parent get the dialog as parent once their layout is attached.
// Subscriptions come last because their callbacks use the model, the list and the crossfade
// widgets.
BoardsSheetView::BoardsSheetView(std::shared_ptr<Fuzzmoor> fuzzmoor, EditingBoardIndex editingBoardIndex,
                                 CrossfadeSeconds crossfadeSeconds, std::function<void()> onAddBoard,
                                 ViewContext context, QWidget* parent)
    : QDialog(parent), _fuzzmoor(std::move(fuzzmoor)), _editing(std::move(editingBoardIndex)),
      _crossfadeSeconds(std::move(crossfadeSeconds)), _onAddBoard(std::move(onAddBoard)),
      _context(std::move(context)), _modePicker(new brellin::ui::SegmentedControl({"Solo", "Blend"})),
      _all(new QPushButton("All")), _crossfade(new QSlider(Qt::Horizontal)), _crossfadeText(new QLabel()),
      _list(new QListView(this)), _model(nullptr), _done(new QPushButton("Done")), _add(new QPushButton("Add Board")),
      _subscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()),
      _boardSubscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()) {
    setWindowTitle("Boards");
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(true);
    // Half the parent's size with a lower bound: a parent of 1400 by 900 gives 700 by 450, one of
    // 800 by 400 gives 520 by 240.
    if (parent) resize(std::max(520, parent->width() / 2), std::max(240, parent->height() / 2));
    else resize(560, 420);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(10);
    auto* controls = new QHBoxLayout();
    controls->setContentsMargins(12, 0, 12, 0);
    controls->setSpacing(10);
    controls->addWidget(new QLabel("Mode"));
    _modePicker->setMaximumWidth(180);
    _modePicker->setSelectedIndex(0);
    // Choosing a mode changes no board; the value is kept until clickLamp passes it on. Any index
    // other than 1 counts as solo.
    _modePicker->onSelectionChanged([this](int index) { _mode = index == 1 ? PlayMode::blend : PlayMode::solo; });
    controls->addWidget(_modePicker);
    connect(_all, &QPushButton::clicked, this, [this] { _fuzzmoor->selectAllBoards(crossfade()); });
    controls->addWidget(_all);
    controls->addStretch(1);
    controls->addWidget(new QLabel("XFade"));
    // The slider counts tenths of a second, so its range is 0 to 10 seconds and step 25 stores
    // 2.5. refreshCrossfade uses the same factor in reverse.
    _crossfade->setRange(0, 100);
    _crossfade->setFixedWidth(sliderWidth);
    connect(_crossfade, &QSlider::valueChanged, this, [this](int step) { _crossfadeSeconds->set(step / 10.0); });
    controls->addWidget(_crossfade);
    _crossfadeText->setFont(brellin::ui::houseFont(brellin::ui::TextStyle::body, true));
    controls->addWidget(_crossfadeText);
    column->addLayout(controls);

    _model = new BoardListModel([this] { return static_cast<int>(_fuzzmoor->boards.get().size()); },
                                [this](std::vector<int> sources, int destination) { moveRows(sources, destination); },
                                this);
    _list->setModel(_model);
    _list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _list->setDragDropMode(QAbstractItemView::InternalMove);
    _list->setDefaultDropAction(Qt::MoveAction);
    _list->setDragEnabled(true);
    _list->setAcceptDrops(true);
    _list->setDropIndicatorShown(true);
    // Holds because the model gives the same size hint for every row; rows of differing height
    // would be laid out wrongly.
    _list->setUniformItemSizes(true);
    _list->setContextMenuPolicy(Qt::CustomContextMenu);
    _list->installEventFilter(this);
    // A click below the last row opens no menu. Delete acts on the whole selection as it is when
    // the entry is chosen, not just on the row under the pointer. popup returns at once, so the
    // menu lives on the heap and deletes itself on closing.
    connect(_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!_list->indexAt(at).isValid()) return;
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction("Delete", this, [this] { deleteRows(selectedRows()); });
        menu->popup(_list->viewport()->mapToGlobal(at));
    });
    column->addWidget(_list, 1);

    auto* buttons = new QDialogButtonBox(this);
    _add->setIcon(brellin::ui::IconRegistry::icon("plus"));
    buttons->addButton(_add, QDialogButtonBox::ActionRole);
    buttons->addButton(_done, QDialogButtonBox::AcceptRole);
    connect(_add, &QPushButton::clicked, this, [this] {
        if (_onAddBoard) _onAddBoard();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    buttons->setContentsMargins(12, 0, 12, 10);
    column->addWidget(buttons);

    _subscriptions->observe(_fuzzmoor->boards, [this](const auto&) { rebuildRows(); });
    _subscriptions->observe(_fuzzmoor->activeBoardIndex, [this](const auto&) { refreshRows(); });
    _subscriptions->observe(*_crossfadeSeconds, [this](double) { refreshCrossfade(); });
    // Fills the sheet on opening, without relying on the subscriptions to report the current
    // values.
    refreshCrossfade();
    rebuildRows();
}

BoardsSheetView::~BoardsSheetView() = default;

std::shared_ptr<PedalBoard> BoardsSheetView::boardAt(int index) const { return ui::boardAt(*_fuzzmoor, index); }

double BoardsSheetView::crossfade() const { return clampedCrossfade(_crossfadeSeconds->get()); }

// The gain subscriptions and the raw row pointers go first, so that no callback can reach a row
// the model reset is about to remove.
void BoardsSheetView::rebuildRows() {
    _boardSubscriptions->clear();
    _rows.clear();
    _model->reset();  // the list drops the old rows' widgets
    const auto boards = _fuzzmoor->boards.get();
    for (std::size_t i = 0; i < boards.size(); ++i) {
        auto* row = new BoardSheetRow(*this, static_cast<int>(i), boards[i]->label(), nullptr);
        const QModelIndex index = _model->index(static_cast<int>(i));
        // The list takes ownership of the row here, which is why it was made without a parent;
        // `_rows` only borrows it.
        _list->setIndexWidget(index, row);
        _rows.push_back(row);
        // Either gain node may be absent. A change in one that exists refreshes all rows, as it
        // may alter what is audible or the level shown.
        const PedalBoard::OutputStageNodes& nodes = boards[i]->outputStageNodes();
        if (nodes.selectGainNode) _boardSubscriptions->observe(nodes.selectGainNode, [this](double) { refreshRows(); });
        if (nodes.masterGainNode) _boardSubscriptions->observe(nodes.masterGainNode, [this](double) { refreshRows(); });
    }
    refreshRows();
}

// Reads the state of each row afresh from the rig. The loop stops at the shorter of the two lists,
// since the boards may have changed before the rows were rebuilt. With no active index no row is
// soloed, and without a master gain node the level stays empty.
void BoardsSheetView::refreshRows() {
    const auto boards = _fuzzmoor->boards.get();
    const std::optional<int> active = _fuzzmoor->activeBoardIndex.get();
    for (std::size_t i = 0; i < _rows.size() && i < boards.size(); ++i) {
        BoardSheetRow::State state;
        state.audible = _fuzzmoor->isBoardAudible(boards[i]);
        state.soloed = active && *active == static_cast<int>(i);
        if (const auto& master = boards[i]->outputStageNodes().masterGainNode) state.level = master->value();
        _rows[i]->setState(state);
    }
}

void BoardsSheetView::refreshCrossfade() {
    // Without the blocker, setValue would send the rounded position back through valueChanged: a
    // stored 2.53 would move the slider to 25 and be overwritten with 2.5.
    const QSignalBlocker blocker(_crossfade);
    _crossfade->setValue(static_cast<int>(std::lround(crossfade() * 10.0)));
    _crossfadeText->setText(QString::fromStdString(crossfadeText(_crossfadeSeconds->get())));
}

void BoardsSheetView::clickLamp(int index) { clickBoardLamp(*_fuzzmoor, index, _mode, _crossfadeSeconds->get()); }

void BoardsSheetView::clickSolo(int index) {
    if (const auto board = boardAt(index)) _fuzzmoor->soloBoard(board, crossfade());
}

// Runs on each edit of the name field, not once at the end, and writes the label straight to the
// board without an undo step.
void BoardsSheetView::rename(int index, const std::string& label) {
    if (const auto board = boardAt(index)) {
        board->setLabel(label);
        Q_EMIT boardRenamed();
    }
}

void BoardsSheetView::setLevel(int index, double level) { setBoardLevel(*_fuzzmoor, index, level); }

void BoardsSheetView::edit(int index) {
    // The index is set before the dialog closes, so whoever reacts to the closing already finds
    // the chosen board.
    _editing->set(index);
    accept();
}

// Reduces the dragged rows and their destination to one move of one board; an empty result means
// nothing is to be moved. The board is looked up before the move, as positions shift with it, and
// the editing index is adjusted afterwards for the same reason. The undo step is skipped when the
// context has no coordinator.
void BoardsSheetView::moveRows(const std::vector<int>& sources, int destination) {
    const std::optional<BoardMove> move = sheetMovePosition(sources, destination);
    if (!move) return;
    const auto board = boardAt(move->from);
    if (!board) return;
    if (_context.undo)
        _context.undo->perform("Move Board", [&] { _fuzzmoor->moveBoard(board, move->to); });
    else
        _fuzzmoor->moveBoard(board, move->to);
    keepEditingIndex(*_fuzzmoor, *_editing);
}

void BoardsSheetView::deleteRows(const std::vector<int>& positions) {
    removeBoards(*_fuzzmoor, _context.undo.get(), positions, *_editing);
}

// The positions come in the selection's order, which need not be the row order.
std::vector<int> BoardsSheetView::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : _list->selectionModel()->selectedIndexes()) rows.push_back(index.row());
    return rows;
}

// Delete and Backspace on the list remove the selected boards and go no further; other keys take
// their normal path. Keys that a name field uses up while text is typed do not arrive here.
bool BoardsSheetView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
            deleteRows(selectedRows());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The position is fixed for the row's lifetime and used by every handler, so the row must be
// replaced when the boards are reordered. The sheet is held by reference and must outlive the row.
// No level slider is made yet; setState adds it when there is a level.
BoardSheetRow::BoardSheetRow(BoardsSheetView& sheet, int index, const std::string& label, QWidget* parent)
    : QWidget(parent), _sheet(sheet), _index(index), _lamp(new SheetLamp(this)), _solo(new SheetSolo(this)),
      _name(new QLineEdit(QString::fromStdString(label), this)), _edit(new QPushButton("Edit", this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(12);
    layout->addWidget(_lamp);
    layout->addWidget(_solo);
    // Shown while the name is empty, using the title that boardTitle gives for an empty label at
    // this position.
    _name->setPlaceholderText(QString::fromStdString(boardTitle("", index)));
    layout->addWidget(_name, 1);
    _edit->setFlat(true);
    layout->addWidget(_edit);
    static_cast<Clickable*>(_lamp)->clicked = [this] { _sheet.clickLamp(_index); };
    static_cast<Clickable*>(_solo)->clicked = [this] { _sheet.clickSolo(_index); };
    // textEdited fires only for the user's typing, so setting the text from code would not rename
    // the board.
    connect(_name, &QLineEdit::textEdited, this, [this](const QString& text) { _sheet.rename(_index, text.toStdString()); });
    connect(_edit, &QPushButton::clicked, this, [this] { _sheet.edit(_index); });
}

// Applies a state from the sheet and creates the level slider the first time a level is present.
// Once made, the slider stays; a later state without a level leaves it at its last position.
void BoardSheetRow::setState(const State& state) {
    if (state.level && !_level) {
        _level = new QSlider(Qt::Horizontal, this);
        _level->setRange(0, 1000);
        _level->setFixedWidth(BoardsSheetView::sliderWidth);
        // Lamp, solo button and name occupy 0 to 2, so position 3 puts the slider in front of the
        // Edit button. A change to the constructor's layout order has to be matched here.
        static_cast<QHBoxLayout*>(layout())->insertWidget(3, _level);
        connect(_level, &QSlider::valueChanged, this, [this](int step) { _sheet.setLevel(_index, step / 1000.0); });
    }
    _state = state;
    static_cast<SheetLamp*>(_lamp)->setLit(state.audible);
    static_cast<SheetSolo*>(_solo)->setSoloed(state.soloed);
    if (_level && state.level) {
        // Showing a level must not set it: unblocked, 0.7004 would become step 700 and be written
        // back to the rig as 0.7.
        const QSignalBlocker blocker(_level);
        _level->setValue(steps(*state.level));
    }
}

}  // namespace fuzzmoor::ui
