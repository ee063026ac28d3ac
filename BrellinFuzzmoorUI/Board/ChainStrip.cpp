/*
 * Builds the widgets for one pedal chain and replaces them when its pedals change. The constructor
 * and two subscriptions lead to refresh(), which reads the chain from the rig and calls build()
 * only when the pedals differ from those in _shown. build() clears the old rows, makes either the
 * single button or the header, faces and caption, and lists them in _rows in their order on
 * screen. Clicks leave through the callbacks in _inputs; the strip does not edit the chain itself,
 * and a changed chain reaches it through the subscriptions.
 */
#include "BrellinFuzzmoorUI/Board/ChainStrip.h"

#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/Faces/FaceFrame.h"
#include "BrellinFuzzmoorUI/Faces/PedalFaceRow.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace fuzzmoor::ui {

namespace {

struct ChainTexts {
    const char* title;
    const char* emptyHelp;
    const char* addHelp;
    const char* caption;
    const char* removeHelp;
};

// The members point at string literals, so they stay valid after the return. The texts hold
// non-ASCII dashes, which is why they are read with QString::fromUtf8.
ChainTexts textsOf(BoardChain chain) {
    if (chain == BoardChain::preBoard)
        return {"Pre-board", "Add a pre-board pedal — processes the input once, feeding every board",
                "Add a pre-board pedal", "feeds all boards", "Remove this pre-board pedal"};
    return {"Post-board", "Add a post-board pedal — processes the summed board mix before the output",
            "Add a post-board pedal", "from board mix", "Remove this post-board pedal"};
}

QColor white(float opacity) { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, opacity); }

/// The strips' gray bordered buttons.
void tintGray(QPushButton& button) { brellin::ui::tintButton(button, brellin::ui::KitColors::secondary().darker(160)); }

/// A face's remove button: the white disc with its cross cut out, over a
/// darker disc that the cross shows.
class RemoveButton final : public QAbstractButton {
public:
    explicit RemoveButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(ChainStrip::removeSize, ChainStrip::removeSize);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.55f));
        // The inset leaves a 13-pixel dark disc in the 16-pixel button, so it stays inside the
        // area the icon covers and shows through the cross rather than round the rim.
        painter.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        // Looked up at the first paint and then shared by every remove button.
        static const QIcon symbol = brellin::ui::IconRegistry::icon("xmark.circle.fill", Qt::white);
        symbol.paint(&painter, rect());
    }
};

}  // namespace

ChainStrip::ChainStrip(Inputs inputs, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _stack(new QVBoxLayout(this)),
      _subscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()) {
    _stack->setContentsMargins(0, 0, 0, 0);
    _stack->setSpacing(rowSpacing);
    auto& states = _inputs.chain == BoardChain::preBoard ? _inputs.fuzzmoor->preBoardStates
                                                         : _inputs.fuzzmoor->postBoardStates;
    _subscriptions->observe(states, [this](const auto&) { refresh(); });
    // Every rebuild of the rig stores its boards: the chain may hold new pedals then.
    _subscriptions->observe(_inputs.fuzzmoor->boards, [this](const auto&) { refresh(); });
    // Builds the first form whether or not observe() calls back on subscribing; a repeated call
    // finds the same pedals and returns early.
    refresh();
}

// Defaulted here and not in the header, because the unique_ptr needs the full ViewSubscriptions
// type to delete it and the header only declares it.
ChainStrip::~ChainStrip() = default;

std::vector<PedalView*> ChainStrip::faces() const {
    return _faceRow != nullptr ? _faceRow->faces() : std::vector<PedalView*>{};
}

void ChainStrip::setContext(const ViewContext& context) {
    // Stored even when no faces are shown, so that the next build() hands the new context to the
    // faces it makes.
    _inputs.context = context;
    if (_faceRow != nullptr) _faceRow->setContext(context);
}

void ChainStrip::refresh() {
    std::vector<std::shared_ptr<Pedal>> pedals = _inputs.chain == BoardChain::preBoard
                                                     ? _inputs.fuzzmoor->preBoardPedals()
                                                     : _inputs.fuzzmoor->postBoardPedals();
    // The vectors compare pointers in order: a reorder from A, B to B, A builds again, while a
    // changed setting inside A does not. _built covers the first call, when an empty chain equals
    // the still empty _shown and its button would otherwise never be made.
    if (_built && pedals == _shown) return;
    _built = true;
    // Holding the shared pointers keeps the shown pedals alive, so a new pedal cannot get the
    // address of an old one and pass for it in the comparison.
    _shown = std::move(pedals);
    build(_shown);
}

// Takes the rows down and nulls each pointer into them, since the accessors and isEmptyForm() tell
// the two forms apart by null. The remove buttons are children of the faces and go with them.
void ChainStrip::clear() {
    for (QWidget* row : _rows) {
        _stack->removeWidget(row);
        row->hide();
        // Deletion waits for the event loop because a rebuild can start from a click on a button
        // inside these very rows; deleting at once would destroy the sender during its own signal.
        // Until then hide() keeps the old row off the screen.
        row->deleteLater();
    }
    _rows.clear();
    _emptyButton = nullptr;
    _addButton = nullptr;
    _caption = nullptr;
    _scroll = nullptr;
    _faceRow = nullptr;
    _removeButtons.clear();
}

// Also sets _caption. The rules on both sides have equal stretch and the text has none, so the
// text keeps its own width in the middle.
QWidget* ChainStrip::captionLine(const char* text) {
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(inset, 0, inset, 0);
    row->setSpacing(captionSpacing);
    // Makes a new line on each call, as one widget cannot take two places in the layout.
    const auto rule = [line] {
        auto* drawn = new QWidget(line);
        drawn->setFixedHeight(1);
        // A plain child widget does not paint its palette's Window colour without this, and the
        // rule would be invisible.
        drawn->setAutoFillBackground(true);
        QPalette colours = drawn->palette();
        colours.setColor(QPalette::Window, white(0.12f));
        drawn->setPalette(colours);
        return drawn;
    };
    _caption = new QLabel(QString::fromUtf8(text), line);
    _caption->setFont(brellin::ui::houseFont(brellin::ui::TextStyle::caption2));
    QPalette colours = _caption->palette();
    colours.setColor(QPalette::WindowText, white(0.65f));
    _caption->setPalette(colours);
    row->addWidget(rule(), 1, Qt::AlignVCenter);
    row->addWidget(_caption, 0);
    row->addWidget(rule(), 1, Qt::AlignVCenter);
    return line;
}

// Also sets _addButton. The stretch after the title pushes the button to the right edge.
QWidget* ChainStrip::headerRow(const char* title, const char* help) {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(inset, 0, inset, 0);
    auto* text = new QLabel(QString::fromUtf8(title), header);
    QFont bold = brellin::ui::houseFont(brellin::ui::TextStyle::caption);
    bold.setBold(true);
    text->setFont(bold);
    QPalette colours = text->palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    text->setPalette(colours);
    row->addWidget(text);
    row->addStretch(1);
    _addButton = new QPushButton(header);
    _addButton->setIcon(brellin::ui::IconRegistry::icon("plus", Qt::white));
    _addButton->setToolTip(QString::fromUtf8(help));
    tintGray(*_addButton);
    connect(_addButton, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a strip without the callback ignores the
        // click.
        if (_inputs.onAdd) _inputs.onAdd();
    });
    row->addWidget(_addButton);
    return header;
}

// Relies on clear() having nulled the members, as each branch sets just the pointers of its own
// form.
void ChainStrip::build(const std::vector<std::shared_ptr<Pedal>>& pedals) {
    clear();
    const ChainTexts texts = textsOf(_inputs.chain);
    if (pedals.empty()) {
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(inset, 0, inset, 0);
        _emptyButton = new QPushButton(QString::fromUtf8(texts.title), row);
        _emptyButton->setIcon(brellin::ui::IconRegistry::icon("plus", Qt::white));
        _emptyButton->setFont(brellin::ui::houseFont(brellin::ui::TextStyle::caption));
        _emptyButton->setToolTip(QString::fromUtf8(texts.emptyHelp));
        tintGray(*_emptyButton);
        connect(_emptyButton, &QPushButton::clicked, this, [this] {
            if (_inputs.onAdd) _inputs.onAdd();
        });
        layout->addWidget(_emptyButton);
        layout->addStretch(1);
        _rows.push_back(row);
    } else {
        // The faces' row scrolls sideways with the wheel or a drag, without bars.
        _scroll = new QScrollArea(this);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setWidgetResizable(true);
        // Room above and below for the faces' shadows.
        _faceRow = new PedalFaceRow(faceSpacing, QMargins(inset, faceShadowRadius, inset, 2 * faceShadowRadius));
        _faceRow->setPedals(pedals, _inputs.context);
        for (std::size_t i = 0; i < _faceRow->faces().size(); ++i) {
            PedalView* face = _faceRow->faces()[i];
            auto* remove = new RemoveButton(face);
            remove->setToolTip(QString::fromUtf8(texts.removeHelp));
            // The corner is worked out once, from the width the face has now: at 200 pixels wide
            // the button sits at x = 200 - 16 - 4 = 180, y = 4. A later resize of the face would
            // not move it.
            remove->move(face->width() - removeSize - removePadding, removePadding);
            remove->raise();
            // A child added to a parent that is already visible stays hidden until it is shown.
            remove->show();
            // Captured by value as the place in this build. It stays right because a pedal added,
            // removed or moved makes refresh() build new buttons with new positions.
            const int position = static_cast<int>(i);
            connect(remove, &QAbstractButton::clicked, this, [this, position] {
                if (_inputs.onRemove) _inputs.onRemove(position);
            });
            _removeButtons.push_back(remove);
        }
        _scroll->setWidget(_faceRow);
        // With both scroll bars off, the area gets the full height of the faces and their margins,
        // so nothing is cut off vertically.
        _scroll->setFixedHeight(_faceRow->sizeHint().height());
        QWidget* caption = captionLine(texts.caption);
        QWidget* header = headerRow(texts.title, texts.addHelp);
        // The order follows the signal: the caption comes last for the pre-board chain, next to
        // the boards it feeds, and first for the post-board chain.
        if (_inputs.chain == BoardChain::preBoard)
            _rows = {header, _scroll, caption};
        else
            _rows = {caption, header, _scroll};
    }
    for (QWidget* row : _rows) {
        _stack->addWidget(row);
        // New children of a visible strip start hidden, and this puts them up at once. In a hidden
        // strip they appear together with it.
        if (isVisible()) row->show();
    }
    // The two forms differ in height, so the parent layout has to ask for the size again.
    updateGeometry();
}

}  // namespace fuzzmoor::ui
