#include "BrellinFuzzmoorUI/KitWindow.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoor/Version.h"
#include "BrellinSynth/Scope/ScopeCapture.h"
#include "BrellinUI/BrellinScopeView.h"
#include "BrellinUI/BrellinStatusView.h"
#include "BrellinUI/BrellinWindow.h"
#include "BrellinFuzzmoorUI/Toolbar/EngineConfigView.h"
#include "BrellinFuzzmoorUI/Toolbar/TempoView.h"
#include "BrellinFuzzmoorUI/Toolbar/TunerView.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/Presenter.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"
#include "BrellinUI/ParameterKnob.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace fuzzmoor::ui {

namespace {
constexpr int margin = 16;
}

KitView::KitView(std::shared_ptr<brellin::SynthesisEngine> engine, std::shared_ptr<Fuzzmoor> fuzzmoor,
                 std::weak_ptr<UndoCoordinator> undo, KitServices services, QWidget* parent)
    : QWidget(parent), _fuzzmoor(std::move(fuzzmoor)), _undo(std::move(undo)),
      _ownPresenter(services.presenter != nullptr ? nullptr : std::make_unique<brellin::ui::QtPresenter>(this)),
      _tempo(new TempoView(_fuzzmoor, this)), _tuner(new TunerView(_fuzzmoor, this)),
      _inputMute(new QPushButton(this)),
      _config(new EngineConfigView(_fuzzmoor, services.presenter != nullptr ? *services.presenter : *_ownPresenter,
                                   {.hardwareSampleRate = std::move(services.hardwareSampleRate),
                                    .onConfigApplied = std::move(services.onConfigApplied)},
                                   this)),
      _knobRow(new QWidget(this)),
      _knobLayout(new QHBoxLayout(_knobRow)), _placeholder(new QLabel(_knobRow)),
      _status(new brellin::ui::BrellinStatusView(std::move(engine), this)),
      _scope(new brellin::ui::BrellinScopeView(_fuzzmoor->scopeTap.get(), this)),
      _subscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(margin);
    auto* toolbar = new QHBoxLayout();
    toolbar->setSpacing(24);
    toolbar->addWidget(_tempo);
    toolbar->addWidget(_tuner);
    toolbar->addStretch(1);
    // Start mutes the input, as a safety; this is where it is let through.
    _inputMute->setToolTip("Mute or let through the instrument's input");
    connect(_inputMute, &QPushButton::clicked, this, [this] { _fuzzmoor->setInputMuted(!_fuzzmoor->inputMuted.get()); });
    toolbar->addWidget(_inputMute);
    toolbar->addWidget(_config);
    column->addLayout(toolbar);
    _knobLayout->setContentsMargins(0, 0, 0, 0);
    _knobLayout->setSpacing(20);
    _placeholder->setFont(brellin::ui::houseFont(brellin::ui::TextStyle::body));
    _knobLayout->addWidget(_placeholder);
    _knobLayout->addStretch(1);
    column->addWidget(_knobRow);
    _status->setFixedWidth(320);
    column->addWidget(_status);
    column->addWidget(_scope, 1);

    _subscriptions->observe(_fuzzmoor->boards, [this](const auto&) { rebuildKnobs(); });
    _subscriptions->observe(_fuzzmoor->inputMuted, [this](bool muted) { inputMutedChanged(muted); });
    inputMutedChanged(_fuzzmoor->inputMuted.get());
    _subscriptions->observe(_fuzzmoor->scopeTap,
                            [this](const std::shared_ptr<brellin::ScopeCapture>& tap) { _scope->setCapture(tap); });
    rebuildKnobs();
}

KitView::~KitView() = default;

std::vector<brellin::ui::ParameterKnob*> KitView::knobs() const {
    std::vector<brellin::ui::ParameterKnob*> shown;
    for (int i = 0; i < _knobLayout->count(); ++i)
        if (auto* knob = qobject_cast<brellin::ui::ParameterKnob*>(_knobLayout->itemAt(i)->widget()))
            shown.push_back(knob);
    return shown;
}

QString KitView::placeholderText() const { return _placeholder->isHidden() ? QString() : _placeholder->text(); }

void KitView::inputMutedChanged(bool muted) {
    _inputMute->setText(muted ? "Input: Muted" : "Input: Live");
    brellin::ui::tintButton(*_inputMute, muted ? brellin::ui::KitColors::meterRed().darker(120)
                                                : brellin::ui::KitColors::secondary().darker(160));
}

void KitView::rebuildKnobs() {
    for (brellin::ui::ParameterKnob* knob : knobs()) {
        _knobLayout->removeWidget(knob);
        knob->hide();
        knob->deleteLater();
    }
    const auto boards = _fuzzmoor->boards.get();
    std::shared_ptr<Pedal> pedal;
    if (!boards.empty() && boards.front() && !boards.front()->pedals().empty())
        pedal = boards.front()->pedals().front();
    if (!pedal) {
        _placeholder->setText(boards.empty() ? "No board" : "No pedal");
        _placeholder->show();
        return;
    }
    _placeholder->hide();
    int position = 0;
    for (const PedalKnob& control : pedal->knobs()) {
        auto* knob = new brellin::ui::ParameterKnob(control.label, control.node,
                                                    {control.range.lower, control.range.upper}, _knobRow);
        knob->onEditingEnded([undo = _undo, id = pedal->id(), label = control.label](double start, double end) {
            if (const auto history = undo.lock())
                history->recordParameterEdit(label, id, PedalControlGroup::knob, label, start, end);
        });
        _knobLayout->insertWidget(position++, knob);
    }
}

KitWindow::KitWindow(std::shared_ptr<brellin::SynthesisEngine> engine, std::shared_ptr<Fuzzmoor> fuzzmoor,
                     std::weak_ptr<UndoCoordinator> undo, KitServices services)
    : _engine(std::move(engine)), _fuzzmoor(std::move(fuzzmoor)), _undo(std::move(undo)),
      _services(std::move(services)),
      _window(std::make_unique<brellin::ui::BrellinWindow>(std::string(applicationName), width, height)) {}

KitWindow::~KitWindow() = default;

void KitWindow::open() {
    _window->open([this] { return new KitView(_engine, _fuzzmoor, _undo, _services); });
}

KitView* KitWindow::view() const {
    QWidget* window = _window->window();
    return window != nullptr ? window->findChild<KitView*>() : nullptr;
}

}  // namespace fuzzmoor::ui
