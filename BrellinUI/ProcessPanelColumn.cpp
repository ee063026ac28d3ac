#include "BrellinUI/ProcessPanelColumn.h"

#include "BrellinUI/BrellinProcessView.h"
#include "BrellinUI/Foundation/KitColors.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace brellin::ui {

ProcessPanelColumn::ProcessPanelColumn(std::shared_ptr<SynthesisEngine> engine, QWidget* parent)
    : QWidget(parent), _engine(std::move(engine)) {
    // The paint fills the whole rect, so the scroll area's autofilled
    // background under it would only be painted over.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignTop);
}

ProcessPanelColumn::~ProcessPanelColumn() = default;

bool ProcessPanelColumn::showProcesses(const std::vector<std::shared_ptr<BrellinProcess>>& processes) {
    if (processes == _shown) return false;
    auto* column = static_cast<QVBoxLayout*>(layout());
    std::vector<BrellinProcessView*> panels;
    panels.reserve(processes.size());
    for (const auto& process : processes) {
        const auto kept = std::find_if(_panels.begin(), _panels.end(),
                                       [&](const BrellinProcessView* panel) { return panel != nullptr && panel->process() == process; });
        if (kept != _panels.end()) {
            panels.push_back(*kept);
            *kept = nullptr;
        } else {
            panels.push_back(new BrellinProcessView(process, _engine, this));
        }
    }
    for (BrellinProcessView* gone : _panels) {
        if (gone == nullptr) continue;
        column->removeWidget(gone);
        // Hidden at once (its poll stops), deleted once the event at hand is over.
        gone->hide();
        gone->deleteLater();
    }
    // The layout's order is the new one; a kept panel is only moved.
    for (BrellinProcessView* panel : panels) column->removeWidget(panel);
    for (BrellinProcessView* panel : panels) {
        column->addWidget(panel);
        if (isVisible()) panel->show();
    }
    _panels = std::move(panels);
    _shown = processes;
    return true;
}

void ProcessPanelColumn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), KitColors::controlBackground());
}

}  // namespace brellin::ui
