/*
 * Builds the scope panel from the rig's current tap and rebuilds it when the rig publishes another
 * one. The constructor shows the present tap, then subscribes, and both ways lead through
 * tapChanged, which swaps either a legend and oscilloscope or the "unavailable" label into the
 * layout. The legend row wraps its entries itself, and one placing routine serves its height, its
 * painting and the dot positions the panel reports, so the three agree.
 */
#include "BrellinFuzzmoorUI/Board/FuzzmoorScopeView.h"

#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/Scope/ScopeCapture.h"
#include "BrellinUI/BrellinScopeView.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace fuzzmoor::ui {

namespace {

QColor captionWhite() { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.75f); }

/// Between two lines of a legend that does not fit on one.
constexpr int lineSpacing = 4;

}  // namespace

/// The legend's entries left to right, painted; an entry that would run past
/// the edge starts a new line, so a many-channel engine in a narrow column
/// keeps every label whole.
class FuzzmoorScopeView::LegendRow final : public QWidget {
public:
    // One entry's dot and label box, in the row's own coordinates.
    struct Placed {
        QRect dot;
        QRect text;
    };

    // Labels, widths and colours are measured once and share one index per entry. A row is not
    // updated later; a new tap gets a new row.
    LegendRow(const std::vector<ScopeLegendEntry>& entries, QWidget* parent)
        : QWidget(parent), _font(brellin::ui::houseFont(brellin::ui::TextStyle::caption2)) {
        const QFontMetrics metrics(_font);
        for (const ScopeLegendEntry& entry : entries) {
            const QString label = QString::fromStdString(entry.label);
            _labels.push_back(label);
            _textWidths.push_back(metrics.horizontalAdvance(label));
            _colours.push_back(brellin::ui::KitColors::lane(entry.colourIndex));
        }
        _lineHeight = std::max(dotSize, metrics.height());
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        // Lets the layout ask heightForWidth, so that a wrapped legend gets the height of all its
        // lines.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    /// Where each entry goes at `width`, and the height that takes.
    std::vector<Placed> place(int width, int* height = nullptr) const {
        // Depends only on the width given and the measured entries, so it can be asked about
        // widths the row does not have yet.
        std::vector<Placed> placed;
        int x = 0;
        int y = 0;
        for (std::size_t i = 0; i < _labels.size(); ++i) {
            const int entryWidth = dotSize + entrySpacing + _textWidths[i];
            // The first entry of a line stays there even when it is too wide, so no empty line
            // comes before it. At width 100 with two entries 60 wide, x is 74 after the first, 74
            // + 60 passes 100, and the second starts a new line.
            if (x > 0 && x + entryWidth > width) {
                x = 0;
                y += _lineHeight + lineSpacing;
            }
            const int dotTop = y + (_lineHeight - dotSize) / 2;
            placed.push_back({QRect(x, dotTop, dotSize, dotSize),
                              QRect(x + dotSize + entrySpacing, y, _textWidths[i], _lineHeight)});
            // The gap is added after the fit check, so an entry may end exactly at the edge.
            x += entryWidth + legendSpacing;
        }
        // y is the top of the last line, so one more line height completes it: two lines of 15
        // take 15 + 4 + 15 = 34.
        if (height != nullptr) *height = _labels.empty() ? 0 : y + _lineHeight;
        return placed;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        int height = 0;
        place(width, &height);
        return height;
    }
    // The size with everything on one line, with gaps only between entries.
    QSize sizeHint() const override {
        int width = 0;
        for (std::size_t i = 0; i < _labels.size(); ++i)
            width += (i == 0 ? 0 : legendSpacing) + dotSize + entrySpacing + _textWidths[i];
        return {width, _labels.empty() ? 0 : _lineHeight};
    }
    // No least width, so a narrow column can squeeze the row until it wraps.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(_font);
        const std::vector<Placed> placed = place(width());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(_colours[i]);
            painter.drawEllipse(QRectF(placed[i].dot));
            painter.setPen(captionWhite());
            painter.drawText(placed[i].text, Qt::AlignLeft | Qt::AlignVCenter, _labels[i]);
        }
    }

private:
    QFont _font;
    std::vector<QString> _labels;
    std::vector<int> _textWidths;
    std::vector<QColor> _colours;
    int _lineHeight = 0;
};

FuzzmoorScopeView::FuzzmoorScopeView(std::shared_ptr<Fuzzmoor> fuzzmoor, QWidget* parent)
    : QWidget(parent), _fuzzmoor(std::move(fuzzmoor)), _stack(new QVBoxLayout(this)),
      _subscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()) {
    _stack->setContentsMargins(0, 0, 0, 0);
    _stack->setSpacing(stackSpacing);
    _stack->setAlignment(Qt::AlignTop);
    tapChanged(_fuzzmoor->scopeTap.get());
    // The subscriptions are the last member declared and so the first destroyed, while the members
    // the callback uses still exist.
    _subscriptions->observe(_fuzzmoor->scopeTap, [this](const std::shared_ptr<brellin::ScopeCapture>& tap) {
        tapChanged(tap);
    });
}

// Defined here because the unique_ptr needs the complete ViewSubscriptions type to delete it.
FuzzmoorScopeView::~FuzzmoorScopeView() = default;

void FuzzmoorScopeView::tapChanged(const std::shared_ptr<brellin::ScopeCapture>& tap) {
    // The oscilloscope's picture belongs to its capture: only a new capture
    // makes a new one.
    if (_built && tap == _shownTap) return;
    // Tells the first call from a repeat. A rig that starts without a tap matches the null
    // _shownTap, and without this flag its label would not be made.
    _built = true;
    _shownTap = tap;
    for (QWidget* old : {static_cast<QWidget*>(_legendRow), static_cast<QWidget*>(_scope),
                         static_cast<QWidget*>(_unavailable)}) {
        if (old == nullptr) continue;
        _stack->removeWidget(old);
        // deleteLater waits for the event loop, so the old widget is hidden now to keep it from
        // showing beside its replacement.
        old->hide();
        old->deleteLater();
    }
    // Cleared before the branch below, so that the accessors give null for whichever widgets this
    // tap does not have.
    _legendRow = nullptr;
    _scope = nullptr;
    _unavailable = nullptr;
    _legend.clear();
    if (!tap) {
        _unavailable = new QLabel("Scope unavailable", this);
        _unavailable->setFont(brellin::ui::houseFont(brellin::ui::TextStyle::caption));
        QPalette colours = _unavailable->palette();
        colours.setColor(QPalette::WindowText, captionWhite());
        _unavailable->setPalette(colours);
        _stack->addWidget(_unavailable);
        return;
    }
    // The plain pointer is enough: scopeLegend calls the label function only while it runs, and
    // _fuzzmoor keeps the rig alive meanwhile.
    const Fuzzmoor* rig = _fuzzmoor.get();
    _legend = scopeLegend(tap->buses(), [rig](int bus) { return rig->scopeLaneLabel(bus); });
    _legendRow = new LegendRow(_legend, this);
    _scope = new brellin::ui::BrellinScopeView(tap, this);
    _scope->setFixedHeight(scopeHeight);
    _stack->addWidget(_legendRow);
    _stack->addWidget(_scope);
    // Shown at once when the panel is: a replaced oscilloscope polls from its first show.
    if (isVisible()) {
        _legendRow->show();
        _scope->show();
    }
}

QRect FuzzmoorScopeView::legendDotRect(int index) const {
    if (_legendRow == nullptr || index < 0 || index >= static_cast<int>(_legend.size())) return {};
    // Placed again at the row's present width, so the answer follows the wrapping, then moved from
    // the row's coordinates to this view's.
    return _legendRow->place(_legendRow->width())[static_cast<std::size_t>(index)].dot.translated(_legendRow->pos());
}

}  // namespace fuzzmoor::ui
