#pragma once
// The engine's running node tree as an indented outline: groups and
// parallel groups with a chevron and their number of children, synths with
// a small dot, every node with its name and a short tag. A click anywhere on
// a container's row opens or closes it; "Expand All" opens every container
// there is, "Collapse All" leaves the root's row alone. When it comes on
// screen with nothing open it opens the root and its containers.
//
// It redraws from each snapshot the node-tree mirror publishes, on the main
// thread, and never polls or changes the engine. What is open is remembered
// by node serial, so a node keeps its state across snapshots and a new node
// starts closed.
#include "BrellinSynth/Engine/Nodes/NodeTreeSnapshot.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"
#include "BrellinUI/NodeOutline.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class QPushButton;
class QScrollArea;

namespace brellin {
class NodeTreeMirror;
class SynthesisEngine;
}  // namespace brellin

namespace brellin::ui {

class BrellinWindow;

class BrellinNodeTreeView final : public QWidget {
    Q_OBJECT

public:
    /// The mirror must outlive the view.
    explicit BrellinNodeTreeView(NodeTreeMirror& mirror, QWidget* parent = nullptr);
    /// On the engine's mirror; the view keeps the engine.
    explicit BrellinNodeTreeView(std::shared_ptr<SynthesisEngine> engine, QWidget* parent = nullptr);
    ~BrellinNodeTreeView() override;

    /// A new tree view of `engine` in a window of its own, which the caller keeps.
    static std::unique_ptr<BrellinWindow> presentInWindow(std::shared_ptr<SynthesisEngine> engine, std::string title,
                                                          int width, int height);

    /// One row as shown.
    struct RowText {
        int depth;
        QString name;
        /// "(n)" for a container, empty for a synth.
        QString count;
        QString tag;
        bool isContainer;
        bool isExpanded;
    };
    int rowCount() const;
    RowText row(int index) const;
    /// Row `index`'s rectangle, in this view.
    QRect rowRect(int index) const;
    /// Where a synth's dot starts in row `index`, from the row's left edge.
    static int markerLeft(int depth) { return depth * outlineIndentPerDepth; }

    void expandAll();
    void collapseAll();
    QPushButton* expandAllButton() const { return _expandAll; }
    QPushButton* collapseAllButton() const { return _collapseAll; }
    QScrollArea* scrollArea() const { return _scroll; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Outline;

    BrellinNodeTreeView(NodeTreeMirror& mirror, std::shared_ptr<SynthesisEngine> engine, QWidget* parent);
    void setSnapshot(const NodeTreeSnapshot& snapshot);
    void toggle(std::uint64_t serial);
    void relayout();

    std::shared_ptr<SynthesisEngine> _engine;
    NodeTreeSnapshot _snapshot;
    NodeExpansion _expanded;
    QPushButton* _expandAll;
    QPushButton* _collapseAll;
    QScrollArea* _scroll;
    Outline* _outline;
    ViewSubscriptions _subscriptions;
};

}  // namespace brellin::ui
