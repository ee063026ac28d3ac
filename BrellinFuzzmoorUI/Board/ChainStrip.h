#pragma once
// The strip of the pre-board or the post-board chain, above and below the
// flow editor. Empty, it is one gray "+ Pre-board" (or "+ Post-board")
// button; with pedals, a header with its own "+", the chain's faces in a row
// that scrolls sideways, each with a remove button at its top-right corner,
// and a caption line that says where the signal goes: the pre-board chain's
// under its faces ("feeds all boards"), the post-board chain's above its
// header ("from board mix"). The faces follow the live chain: the strip
// builds them again whenever the chain's pedals are other objects than the
// ones it shows (an edit, a rebuild, an undo). Main thread.
#include "BrellinFuzzmoorUI/Board/BoardCommands.h"
#include "BrellinFuzzmoorUI/ViewContext.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace brellin::ui {
class ViewSubscriptions;
}

namespace fuzzmoor {
class Fuzzmoor;
class Pedal;
}  // namespace fuzzmoor

namespace fuzzmoor::ui {

class PedalFaceRow;
class PedalView;

class ChainStrip final : public QWidget {
    Q_OBJECT

public:
    static constexpr int inset = 16;
    static constexpr int rowSpacing = 10;
    static constexpr int faceSpacing = 10;
    static constexpr int captionSpacing = 6;
    static constexpr int removePadding = 4;
    static constexpr int removeSize = 16;

    struct Inputs {
        std::shared_ptr<Fuzzmoor> fuzzmoor;
        BoardChain chain = BoardChain::preBoard;
        /// The faces' context (the undo history, the tempo switch, the rebuild).
        ViewContext context;
        /// A "+": opens the "Add Pedal" sheet for this chain.
        std::function<void()> onAdd;
        /// A face's remove button, with the face's position when the row was built.
        std::function<void(int position)> onRemove;
    };

    explicit ChainStrip(Inputs inputs, QWidget* parent = nullptr);
    ~ChainStrip() override;

    BoardChain chain() const { return _inputs.chain; }
    /// True while the chain has no pedals: only the "+ Pre-board" button shows.
    bool isEmptyForm() const { return _emptyButton != nullptr; }
    /// The empty form's button; null with pedals.
    QPushButton* emptyButton() const { return _emptyButton; }
    /// The header's "+"; null without pedals.
    QPushButton* addButton() const { return _addButton; }
    /// The caption line's text; null without pedals.
    QLabel* caption() const { return _caption; }
    QScrollArea* pedalRow() const { return _scroll; }
    std::vector<PedalView*> faces() const;
    const std::vector<QAbstractButton*>& removeButtons() const { return _removeButtons; }

    /// Hands the faces a new context; they build again only for what it changes.
    void setContext(const ViewContext& context);

private:
    void refresh();
    void build(const std::vector<std::shared_ptr<Pedal>>& pedals);
    void clear();
    QWidget* captionLine(const char* text);
    QWidget* headerRow(const char* title, const char* help);

    Inputs _inputs;
    QVBoxLayout* _stack;
    std::vector<QWidget*> _rows;
    std::vector<std::shared_ptr<Pedal>> _shown;
    bool _built = false;
    QPushButton* _emptyButton = nullptr;
    QPushButton* _addButton = nullptr;
    QLabel* _caption = nullptr;
    QScrollArea* _scroll = nullptr;
    PedalFaceRow* _faceRow = nullptr;
    std::vector<QAbstractButton*> _removeButtons;
    std::unique_ptr<brellin::ui::ViewSubscriptions> _subscriptions;
};

}  // namespace fuzzmoor::ui
