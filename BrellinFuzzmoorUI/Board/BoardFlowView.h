#pragma once
// One board of the live rig drawn as its signal flow, "IN" to "OUT": main-chain
// pedal faces, parallel and stereo sections with their lanes, merge points,
// joined by connectors drawn double where the signal is stereo. Pedals are
// dropped in from the palette, dragged along the chain and between lanes, and
// removed; sections are removed; a stereo pedal's output is split into L/R
// lanes. Every edit goes through the flow edit runner; the row is built again
// after the board list changes, never inside a drop or click handler.
#include "BrellinFuzzmoorUI/Board/FlowDrop.h"
#include "BrellinFuzzmoorUI/ViewContext.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMimeData;
class QScrollArea;

namespace brellin::ui {
class ViewSubscriptions;
}

namespace fuzzmoor {
class Fuzzmoor;
}

namespace fuzzmoor::ui {

class FlowDropZone;
class PedalView;

class BoardFlowView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int connectorFrame = 26;
    static constexpr int rowMargin = 10;
    static constexpr int laneMinimumWidth = 240;

    BoardFlowView(std::shared_ptr<Fuzzmoor> fuzzmoor, int boardIndex, bool sizesToContent, ViewContext context,
                  QWidget* parent = nullptr);
    ~BoardFlowView() override;

    void setBoardIndex(int boardIndex);
    void setContext(const ViewContext& context);

    /// The identity of the highlighted drop target, none while no drag hovers.
    const std::optional<std::string>& dropTarget() const { return _hover.current(); }
    /// The faces shown, main chain and lanes, in row order.
    const std::vector<PedalView*>& faces() const { return _faces; }
    /// Every drop target of the row, in row order.
    const std::vector<FlowDropZone*>& dropZones() const { return _zones; }
    /// The drop target of `identity`, null without one.
    FlowDropZone* dropZone(const std::string& identity) const;
    QScrollArea* scrollArea() const { return _scroll; }
    /// The row's widget; null while no board is shown.
    QWidget* row() const { return _row; }
    /// "No board at index N." while the index names no board.
    QLabel* missingLabel() const { return _missing; }

    // Called by the drop targets.
    void dragEntered(const std::string& identity);
    void dragLeft(const std::string& identity);
    /// Handles a drop of `text` on `target`; true when accepted.
    bool dropped(const FlowDropTarget& target, const std::string& text, bool fromThisEditor);
    FlowTarget flowTarget() const;
    /// Marks this editor's own drags beside their text, so that a move is
    /// known as its own even where the toolkit names no drag source.
    const QByteArray& dragToken() const { return _dragToken; }
    static const char* dragTokenFormat;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void observeBoards();
    void scheduleRebuild();
    void rebuild();
    void placeRow();

    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    int _boardIndex;
    bool _sizesToContent;
    ViewContext _context;
    FlowHover _hover;

    QScrollArea* _scroll = nullptr;
    QWidget* _row = nullptr;
    QLabel* _missing = nullptr;
    std::vector<PedalView*> _faces;
    std::vector<FlowDropZone*> _zones;
    QByteArray _dragToken;
    std::unique_ptr<brellin::ui::ViewSubscriptions> _subscriptions;
};

/// A drop target of the flow editor: a main-chain card, a lane row or a lane
/// card. It reads the first item's text, reports enter and leave, and draws
/// the highlight while its identity is the editor's.
class FlowDropZone : public QWidget {
    Q_OBJECT

public:
    FlowDropZone(BoardFlowView& editor, FlowDropTarget target, std::string identity, std::string payload,
                 QWidget* parent);

    const FlowDropTarget& target() const { return _target; }
    const std::string& identity() const { return _identity; }
    /// What a drag from this card carries; null for a lane row.
    QMimeData* mimeData() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    BoardFlowView& _editor;
    FlowDropTarget _target;
    std::string _identity;
    std::string _payload;
    QPoint _pressAt;
    bool _pressed = false;
};

}  // namespace fuzzmoor::ui
