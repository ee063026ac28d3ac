/*
 * Draws one board as a horizontal row of pedal cards and section frames, and turns drags, clicks
 * and split choices on it into edits. The row is built from flowStages in one go by rebuild, which
 * runs again when the board list notifies or the index changes, so the positions held by its
 * widgets are good only until then. A drag leaves a FlowDropZone as a text payload with the
 * editor's token; the zone it lands on passes it to dropped, where decideDrop chooses the action
 * and runFlowDrop carries it out. An edit doesn't touch the row itself: the board changes first
 * and the row follows.
 */
#include "BrellinFuzzmoorUI/Board/BoardFlowView.h"

#include "BrellinFuzzmoor/Board/ParallelSection.h"
#include "BrellinFuzzmoor/Board/BranchChain.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/StereoSplitSection.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/Board/FlowEdits.h"
#include "BrellinFuzzmoorUI/Board/FlowPayload.h"
#include "BrellinFuzzmoorUI/Board/FlowStages.h"
#include "BrellinFuzzmoorUI/Board/SplitterView.h"
#include "BrellinFuzzmoorUI/Board/StereoRouteControlView.h"
#include "BrellinFuzzmoorUI/Faces/FaceFrame.h"
#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/SegmentedControl.h"
#include "BrellinUI/Foundation/TextDrag.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <random>
#include <unordered_map>

namespace fuzzmoor::ui {

namespace {

using brellin::ui::houseFont;
using brellin::ui::TextStyle;

QColor flowAccent(double opacity = 1.0) {
    QColor color = QColor::fromRgbF(0.92f, 0.32f, 0.70f);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// Colours the label through its own palette's WindowText role, the one QLabel draws plain text
// with, so neighbouring labels keep theirs.
QLabel* text(QWidget* parent, const QString& content, const QFont& font, const QColor& color) {
    auto* label = new QLabel(content, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QFont semiboldMono(int pixels) {
    QFont font = houseFont(TextStyle::caption, true);
    font.setPixelSize(pixels);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont semibold(int pixels) {
    QFont font = houseFont(TextStyle::caption);
    font.setPixelSize(pixels);
    font.setWeight(QFont::DemiBold);
    return font;
}

/// A short bar joining two stages; two bars 6 apart where the signal is stereo.
class Connector final : public QWidget {
public:
    Connector(bool stereo, QWidget* parent) : QWidget(parent), _stereo(stereo) {
        setFixedWidth(BoardFlowView::connectorFrame);
        setMinimumHeight(12);
        // Fixed width, but free to grow in height: the bars are drawn at half the height, which
        // keeps them level with the middle of the cards beside them.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    bool stereo() const { return _stereo; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(flowAccent());
        const double middle = height() / 2.0;
        // Each bar is 2 high, centred on y and inset 3 at both ends. At a height of 40 the middle
        // is 20, so a mono bar covers 19 to 21 and the stereo pair 16 to 18 and 22 to 24.
        const auto bar = [&](double y) { painter.drawRoundedRect(QRectF(3, y - 1, width() - 6, 2), 1, 1); };
        if (_stereo) {
            bar(middle - 3);
            bar(middle + 3);
        } else {
            bar(middle);
        }
    }

private:
    bool _stereo;
};

/// A section's frame: filled white 0.09 with an accent outline, or the outline only.
class SectionFrame final : public QWidget {
public:
    SectionFrame(bool filled, QWidget* parent) : QWidget(parent), _filled(filled) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the 1-wide outline wholly inside the widget; drawn on the bare
        // rectangle, its outer half would be clipped.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        if (_filled) painter.fillPath(shape, faceWhite(0.09));
        painter.setPen(QPen(flowAccent(0.35), 1));
        painter.drawPath(shape);
    }

private:
    bool _filled;
};

// The parent is also the context of the connection, so the action can't run once the card or frame
// that holds the button is gone.
QToolButton* trashButton(QWidget* parent, std::function<void()> action) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(brellin::ui::IconRegistry::icon("trash.circle.fill", faceWhite(0.8)));
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(22, 22);
    button->setToolTip("Remove");
    QObject::connect(button, &QToolButton::clicked, parent, [action = std::move(action)] { action(); });
    return button;
}

/// Runs `place` whenever the watched widget moves, changes size or is shown
/// (a face moved into a new row may take the geometry it had in the old one).
class FollowGeometry final : public QObject {
public:
    // Installs itself on the watched widget but takes no parent, so the caller has to give it an
    // owner. Qt drops the filter by itself when either object is destroyed.
    FollowGeometry(QWidget* watched, std::function<void()> place) : _place(std::move(place)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
            _place();
        // Only listens: returning false lets the watched widget handle the event as usual.
        return false;
    }

private:
    std::function<void()> _place;
};

/// Lays out `widget` from its innermost children up.
void activateLayouts(QWidget& widget) {
    // Children come first because a parent's layout takes its size from theirs; the other order
    // would settle the outer row on old heights.
    for (QWidget* child : widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) activateLayouts(*child);
    if (QLayout* layout = widget.layout()) layout->activate();
}

}  // namespace

// ---------------------------------------------------------------- drop targets

FlowDropZone::FlowDropZone(BoardFlowView& editor, FlowDropTarget target, std::string identity, std::string payload,
                           QWidget* parent)
    : QWidget(parent),
      _editor(editor),
      _target(target),
      _identity(std::move(identity)),
      _payload(std::move(payload)) {
    // Without this Qt delivers no drag or drop events to the zone.
    setAcceptDrops(true);
}

// Returns a new object that the caller has to pass on or delete. An empty payload marks a zone
// that can't be dragged, as with a lane row, and gives null. The token travels next to the text so
// that the drop can recognise its own editor.
QMimeData* FlowDropZone::mimeData() const {
    if (_payload.empty()) return nullptr;
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(_payload));
    data->setData(BoardFlowView::dragTokenFormat, _editor.dragToken());
    return data;
}

// Takes any drag, even one without text: whether it means something here is decided at the drop,
// and until then the zone only lights up.
void FlowDropZone::dragEnterEvent(QDragEnterEvent* event) {
    _editor.dragEntered(_identity);
    event->acceptProposedAction();
}

void FlowDropZone::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void FlowDropZone::dragLeaveEvent(QDragLeaveEvent*) { _editor.dragLeft(_identity); }

void FlowDropZone::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    const std::string text = data && data->hasText() ? data->text().toStdString() : std::string();
    // Move texts name positions on no particular board: only this editor's own drags may move.
    const auto* source = qobject_cast<const QWidget*>(event->source());
    // Either sign is enough: a source widget that is the editor or lies inside it, or the editor's
    // token in the data. A drag without the token yields an empty array, which can't match because
    // the token has at least one digit.
    const bool fromThisEditor = (source && (source == &_editor || _editor.isAncestorOf(source))) ||
                                (data && data->data(BoardFlowView::dragTokenFormat) == _editor.dragToken());
    const bool accepted = _editor.dropped(_target, text, fromThisEditor);
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void FlowDropZone::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A widget can't paint outside its own rectangle, so the card draws the shadow around its
    // face, in the margins that rebuild leaves for it. Lane rows skip this: their faces sit one
    // level deeper, inside cards that do it themselves.
    if (_target.kind != FlowDropTarget::Kind::laneRow)
        for (const QObject* child : children())
            if (const auto* face = qobject_cast<const PedalView*>(child); face && face->isVisible())
                paintFaceShadow(painter, face->geometry());
    // Compares identities and not pointers, so a zone is lit by its place in the board. Two zones
    // with one identity would light up together.
    if (_editor.dropTarget() == _identity) {
        painter.setPen(QPen(flowAccent(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

void FlowDropZone::mousePressEvent(QMouseEvent* event) {
    // An undraggable zone hands the press to the base class, which ignores it so that it travels
    // on to the parent. A card keeps its press, so the lane row around it doesn't see it.
    if (event->button() != Qt::LeftButton || _payload.empty()) return QWidget::mousePressEvent(event);
    _pressed = true;
    _pressAt = event->position().toPoint();
}

void FlowDropZone::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressed) return;
    if (!brellin::ui::beyondDragDistance(_pressAt, event->position().toPoint())) return;
    // Cleared before the drag starts, so one press starts at most one drag. mimeData can't be null
    // here, since _pressed is set only when there is a payload.
    _pressed = false;
    // The source never acts on the result: the drop target runs the edit.
    brellin::ui::runTextDrag(*this, mimeData(), _pressAt, true);
}

// ---------------------------------------------------------------- the editor

const char* BoardFlowView::dragTokenFormat = "application/x-fuzzmoor-flow-editor";

BoardFlowView::BoardFlowView(std::shared_ptr<Fuzzmoor> fuzzmoor, int boardIndex, bool sizesToContent,
                             ViewContext context, QWidget* parent)
    : QWidget(parent),
      _fuzzmoor(std::move(fuzzmoor)),
      _boardIndex(boardIndex),
      _sizesToContent(sizesToContent),
      _context(std::move(context)),
      _subscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()) {
    // Unguessable from outside the process, and different for every editor in it.
    std::random_device random;
    // The first draw fills the upper 32 bits and the second the lower ones; the result is written
    // in hexadecimal.
    _dragToken = QByteArray::number(static_cast<qulonglong>(random()) << 32 | random(), 16);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The row keeps the size its own layout asks for; a resizable widget would be stretched to the
    // viewport instead.
    _scroll->setWidgetResizable(false);
    _scroll->setAlignment(sizesToContent ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignCenter);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(_scroll);
    _missing = text(this, {}, houseFont(TextStyle::body), [] {
        QColor color = brellin::ui::KitColors::secondary();
        color.setAlphaF(0.55f);
        return color;
    }());
    _missing->setAlignment(Qt::AlignCenter);
    layout->addWidget(_missing);
    // Comes last because rebuild uses both _scroll and _missing.
    observeBoards();
    rebuild();
}

BoardFlowView::~BoardFlowView() = default;

void BoardFlowView::observeBoards() {
    // Without a rig there is nothing to observe, and rebuild shows the missing-board text instead.
    if (!_fuzzmoor) return;
    // Delivered through the main executor: a rebuild never runs inside the
    // drop or click handler whose edit changed the boards.
    _subscriptions->observe(_fuzzmoor->boards, [this](const auto&) { rebuild(); });
}

// Takes any index, negative ones included: rebuild checks the range and shows a message for a
// board that isn't there.
void BoardFlowView::setBoardIndex(int boardIndex) {
    if (boardIndex == _boardIndex) return;
    _boardIndex = boardIndex;
    rebuild();
}

// Updates the faces in place, without a rebuild, so the row, its zones and the scroll position
// stay as they are.
void BoardFlowView::setContext(const ViewContext& context) {
    _context = context;
    for (PedalView* face : _faces) face->setContext(context);
    // A face built again may be taller (a row of bindings): the row and the
    // editor take their new height now, not a few event-loop turns later.
    if (_row) activateLayouts(*_row);
}

// Made afresh for each edit, so a click or drop acts on the current board index and undo history.
// The undo pointer is borrowed from _context, so a target shouldn't be stored.
FlowTarget BoardFlowView::flowTarget() const { return {_fuzzmoor, _boardIndex, _context.undo.get()}; }

FlowDropZone* BoardFlowView::dropZone(const std::string& identity) const {
    for (FlowDropZone* zone : _zones)
        if (zone->identity() == identity) return zone;
    return nullptr;
}

void BoardFlowView::dragEntered(const std::string& identity) {
    _hover.enter(identity);
    // Repaints every zone, as the highlight may have left one and reached another.
    for (FlowDropZone* zone : _zones) zone->update();
}

void BoardFlowView::dragLeft(const std::string& identity) {
    _hover.leave(identity);
    for (FlowDropZone* zone : _zones) zone->update();
}

bool BoardFlowView::dropped(const FlowDropTarget& target, const std::string& text, bool fromThisEditor) {
    // The hover ends before the decision, so the outline goes away even when the drop is refused.
    _hover.dropped();
    for (FlowDropZone* zone : _zones) zone->update();
    // Stays empty when there is no board at the index, which lets decideDrop tell a missing board
    // from one with no segments.
    std::optional<int> segmentCount;
    if (_fuzzmoor && _boardIndex >= 0) {
        const auto boards = _fuzzmoor->boards.get();
        if (static_cast<std::size_t>(_boardIndex) < boards.size())
            segmentCount = static_cast<int>(boards[static_cast<std::size_t>(_boardIndex)]->orderedSegments().size());
    }
    const FlowDropDecision decision =
        decideDrop(target, parseFlowPayload(text), fromThisEditor ? FlowDragSource::thisEditor : FlowDragSource::elsewhere,
                   segmentCount);
    return runFlowDrop(flowTarget(), decision);
}

// Replaces the row and carries over two things: the faces whose pedals are still on the board, and
// the horizontal scroll position. The old row must outlive the building of the new one, because
// kept faces remain its children until they are moved.
void BoardFlowView::rebuild() {
    // Read before the row is taken out, since the scroll bar loses its range with the widget.
    const int scrolled = _scroll->horizontalScrollBar()->value();
    // A face still showing the very same pedal object moves into the new row
    // instead of being built again; a pedal the board rebuilt from its record
    // is a new object and gets a new face. The face holds its pedal, so no
    // other pedal can take over a key here while the face lives.
    std::unordered_map<const Pedal*, PedalView*> kept;
    for (PedalView* face : _faces)
        if (face->pedal()) kept.emplace(face->pedal().get(), face);
    if (QWidget* old = _scroll->takeWidget()) {
        old->hide();
        // Deleted later and not at once: the faces in `kept` still belong to this row. Those not
        // claimed by the time the event loop deletes it go with it.
        old->deleteLater();
    }
    _row = nullptr;
    _faces.clear();
    _zones.clear();

    std::shared_ptr<PedalBoard> board;
    if (_fuzzmoor && _boardIndex >= 0) {
        const auto boards = _fuzzmoor->boards.get();
        if (static_cast<std::size_t>(_boardIndex) < boards.size()) board = boards[static_cast<std::size_t>(_boardIndex)];
    }
    _missing->setVisible(!board);
    _scroll->setVisible(board != nullptr);
    if (!board) {
        _missing->setText(QString("No board at index %1.").arg(_boardIndex));
        // _row, _faces and _zones are already empty here, so the other methods find nothing to act
        // on.
        return;
    }

    _row = new QWidget;
    auto* row = new QHBoxLayout(_row);
    row->setContentsMargins(rowMargin, rowMargin, rowMargin, rowMargin);
    row->setSpacing(0);
    // The row keeps its natural size whenever a face grows or shrinks (a row
    // of bindings, say), and the editor follows it.
    row->setSizeConstraint(QLayout::SetFixedSize);
    // A row that changes size by itself sends no resize to the editor, so eventFilter watches for
    // it and calls placeRow.
    _row->installEventFilter(this);
    row->addWidget(text(_row, "IN", semiboldMono(11), flowAccent()), 0, Qt::AlignVCenter);

    const auto face = [&](QWidget* parent, const std::shared_ptr<Pedal>& pedal) {
        PedalView* view = nullptr;
        if (const auto found = kept.find(pedal.get()); pedal && found != kept.end()) {
            view = found->second;
            // Taken out of the map so that a pedal listed twice can't claim one face for two
            // cards; the second gets a new one.
            kept.erase(found);
            view->setParent(parent);
            view->setContext(_context);
            // Changing a widget's parent hides it, so a face that moved has to be shown again.
            view->show();
        } else {
            view = new PedalView(pedal, _context, parent);
        }
        _faces.push_back(view);
        return view;
    };
    // Builds one draggable card; the payload doubles as its identity, so a card is known by its
    // position. A value in splitAfter adds the picker that switches between stereo flow and split
    // lanes, and it is a segment index, not a place in the lane.
    const auto card = [&](QWidget* parent, FlowDropTarget target, std::string identity, const std::shared_ptr<Pedal>& pedal,
                          std::function<void()> remove, std::optional<int> splitAfter) {
        auto* zone = new FlowDropZone(*this, target, identity, identity, parent);
        _zones.push_back(zone);
        auto* column = new QVBoxLayout(zone);
        column->setContentsMargins(faceShadowRadius + 4, faceShadowRadius + 4, faceShadowRadius + 4,
                                   faceShadowRadius + 4);
        column->setSpacing(6);
        PedalView* view = face(zone, pedal);
        column->addWidget(view, 0, Qt::AlignHCenter);
        QToolButton* trash = trashButton(zone, std::move(remove));
        // Siblings paint in stacking order, so the button is raised to stay above the face it
        // overlaps.
        trash->raise();
        if (splitAfter) {
            auto* picker = new brellin::ui::SegmentedControl({"Stereo flow", "Split L/R"}, zone);
            picker->setMaximumWidth(200);
            // Set before the handler is attached, so showing the board's present state can't be
            // taken for a choice and start an edit.
            picker->setSelectedIndex(flowSplitState(flowTarget(), *splitAfter) ? 1 : 0);
            picker->onSelectionChanged([this, segment = *splitAfter](int index) {
                chooseFlowSplit(flowTarget(), segment, index == 1);
            });
            column->addWidget(picker, 0, Qt::AlignHCenter);
        }
        // The trash sits over the face's top trailing corner, 6 in, wherever the face moves.
        auto* placer = new FollowGeometry(view, [view, trash] {
            // QRect::right() is one less than left plus width, hence the + 1. A face at x 20, 200
            // wide, has right() 219; a button 22 wide goes to 219 - 6 - 22 + 1 = 192 and ends at
            // 214, 6 short of the face's edge at 220.
            trash->move(view->geometry().right() - 6 - trash->width() + 1, view->geometry().top() + 6);
        });
        // The card owns both the placer and the button it moves, so they go away together even
        // when the face moves on to a new row.
        placer->setParent(zone);
        return zone;
    };

    // The row is a drop zone of its own around its cards. It has an identity but no payload, so it
    // receives pedals and can't be dragged. A null chain is drawn like an empty one.
    const auto laneRow = [&](QWidget* parent, const std::shared_ptr<BranchChain>& chain, PedalLane lane,
                             const QString& label) {
        const bool left = lane.kind() == PedalLane::Kind::left;
        auto* zone = new FlowDropZone(*this, FlowDropTarget::laneRow(lane), laneIdentity(lane.region(), left), {}, parent);
        _zones.push_back(zone);
        zone->setMinimumWidth(laneMinimumWidth);
        auto* layout = new QHBoxLayout(zone);
        layout->setContentsMargins(4, 0, 4, 0);
        layout->setSpacing(0);
        auto* name = text(zone, label, [] {
            QFont font = houseFont(TextStyle::caption, true);
            font.setBold(true);
            return font;
        }(), faceWhite(0.6));
        name->setFixedWidth(22);
        layout->addWidget(name, 0, Qt::AlignVCenter);
        // The conditional yields a temporary vector, which this reference keeps alive to the end
        // of the lambda.
        const auto& pedals = chain ? chain->pedals() : std::vector<std::shared_ptr<Pedal>>{};
        if (pedals.empty()) {
            auto* placeholder = text(zone, "drop a pedal here", houseFont(TextStyle::caption), faceWhite(0.4));
            placeholder->setMinimumWidth(laneMinimumWidth);
            placeholder->setContentsMargins(0, 10, 0, 10);
            layout->addWidget(placeholder, 1, Qt::AlignVCenter);
        }
        for (std::size_t p = 0; p < pedals.size(); ++p) {
            const int position = static_cast<int>(p);
            // Lane connectors are always drawn as a single bar, and lane cards get no split
            // picker.
            layout->addWidget(new Connector(false, zone));
            layout->addWidget(card(zone, FlowDropTarget::laneCard(lane, position),
                                   branchPayload(lane.region(), left, position), pedals[p],
                                   [this, lane, position] { removeFlowPedal(flowTarget(), lane, position); },
                                   std::nullopt),
                              0, Qt::AlignVCenter);
        }
        layout->addStretch(1);
        return zone;
    };

    const auto section = [&](const StageModel& stage) -> QWidget* {
        const int index = stage.segmentIndex;
        const BoardSegment& segment = stage.segment;
        // A merge has no lanes, so it gets the outlined frame with a label and a trash button and
        // returns before the lane code.
        if (segment.kind == BoardSegment::Kind::mergeToMono) {
            auto* frame = new SectionFrame(false, _row);
            auto* layout = new QHBoxLayout(frame);
            layout->setContentsMargins(10, 6, 6, 6);
            layout->addWidget(text(frame, "\u21D2 MONO", semibold(11), flowAccent()));
            layout->addWidget(trashButton(frame, [this, index] { removeFlowSection(flowTarget(), index); }));
            return frame;
        }
        auto* frame = new SectionFrame(true, _row);
        auto* column = new QVBoxLayout(frame);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(6);
        auto* header = new QHBoxLayout;
        const bool parallel = segment.kind == BoardSegment::Kind::parallel;
        const char* title = parallel ? "PARALLEL"
                            : segment.kind == BoardSegment::Kind::stereoSplit ? "STEREO SPLIT" : "STEREO UNZIP";
        header->addWidget(text(frame, title, semibold(11), flowAccent()));
        header->addStretch(1);
        if (parallel && segment.parallel && segment.parallel->splitter)
            header->addWidget(new SplitterView(segment.parallel->splitter, frame));
        else if (!parallel && segment.stereoSection)
            header->addWidget(new StereoRouteControlView(segment.stereoSection, frame));
        header->addWidget(trashButton(frame, [this, index] { removeFlowSection(flowTarget(), index); }));
        column->addLayout(header);
        // Both kinds of section use the same pair of lanes: branches A and B of a parallel section
        // take the places of left and right. A section object that is missing gives null chains,
        // and so two empty lanes.
        const std::shared_ptr<BranchChain> first =
            parallel ? (segment.parallel ? segment.parallel->branchA : nullptr)
                     : (segment.stereoSection ? segment.stereoSection->left() : nullptr);
        const std::shared_ptr<BranchChain> second =
            parallel ? (segment.parallel ? segment.parallel->branchB : nullptr)
                     : (segment.stereoSection ? segment.stereoSection->right() : nullptr);
        column->addWidget(laneRow(frame, first, PedalLane::left(index), parallel ? "A" : "L"));
        column->addWidget(laneRow(frame, second, PedalLane::right(index), parallel ? "B" : "R"));
        return frame;
    };

    for (const StageModel& stage : flowStages(*board)) {
        row->addWidget(new Connector(stage.stereoIn, _row));
        if (stage.segment.kind == BoardSegment::Kind::pedal) {
            // A pedal stage carries two indices: the linear one serves its payload, drop target
            // and removal, the segment index only the split picker. They must not be swapped.
            const int linear = *stage.linearIndex;
            const std::shared_ptr<Pedal>& pedal = stage.segment.pedal;
            // Only a pedal whose channel kind isn't mono offers the split, as a mono one leaves
            // nothing to divide into left and right.
            const bool stereoOut = pedal && pedal->channelKind() != PedalChannelKind::mono;
            row->addWidget(card(_row, FlowDropTarget::mainCard(linear), mainPayload(linear), pedal,
                                [this, linear] { removeFlowPedal(flowTarget(), PedalLane::main(), linear); },
                                stereoOut ? std::optional<int>(stage.segmentIndex) : std::nullopt),
                           0, Qt::AlignVCenter);
        } else {
            row->addWidget(section(stage), 0, Qt::AlignVCenter);
        }
    }
    // The last connector and the label follow the width of the whole board, as no stage comes
    // after them to say what it receives.
    row->addWidget(new Connector(board->width() == 2, _row));
    row->addWidget(text(_row, board->width() == 2 ? "OUT \u21D2" : "OUT", semiboldMono(11), flowAccent()), 0,
                   Qt::AlignVCenter);

    _row->adjustSize();
    // Hands the row to the scroll area, which owns it from here on; until this call it has no
    // parent.
    _scroll->setWidget(_row);
    for (FlowDropZone* zone : _zones) zone->update();
    placeRow();
    // Comes after the new row has its size, because the scroll bar limits the value to its current
    // range. A shorter row therefore ends up at its far end.
    _scroll->horizontalScrollBar()->setValue(scrolled);
}

// Either the editor follows the row or the row scrolls inside the editor. In the first mode the
// fixed height sends another resize that leads back here, and it settles because the same height
// changes nothing.
void BoardFlowView::placeRow() {
    if (!_row) return;
    const int rowHeight = _row->sizeHint().height();
    if (_sizesToContent) {
        _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFixedHeight(rowHeight);
        return;
    }
    // One pixel of excess is tolerated: at a height of 300 a row of 301 gets no vertical bar, and
    // one of 302 does.
    _scroll->setVerticalScrollBarPolicy(rowHeight > height() + 1 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

bool BoardFlowView::eventFilter(QObject* watched, QEvent* event) {
    // Acts on the present row only, so late events from a row already replaced are passed over.
    if (watched == _row && event->type() == QEvent::Resize) placeRow();
    return QWidget::eventFilter(watched, event);
}

void BoardFlowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeRow();
}

}  // namespace fuzzmoor::ui
