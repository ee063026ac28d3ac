#include "BrellinFuzzmoorUI/MainWindow/InputMuteButton.h"

#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace fuzzmoor::ui {

namespace {

QColor tintColor(SwitchTint tint) {
    switch (tint) {
    case SwitchTint::orange: return brellin::ui::KitColors::orange();
    case SwitchTint::red: return brellin::ui::KitColors::red();
    case SwitchTint::gray: break;
    }
    return brellin::ui::KitColors::secondary().darker(160);
}

constexpr double cornerRadius = 6.0;
constexpr double outlineWidth = 1.5;

}  // namespace

HeaderSwitchButton::HeaderSwitchButton(HeaderSwitch which, QWidget* parent)
    : QPushButton(parent), _which(which), _look(headerSwitchLook(which, false)) {
    setFont(brellin::ui::houseFont(brellin::ui::TextStyle::subheadline));
    setIconSize(QSize(iconSize, iconSize));
    setFocusPolicy(Qt::NoFocus);
    setOn(false);
}

void HeaderSwitchButton::setOn(bool on) {
    _on = on;
    _look = headerSwitchLook(_which, on);
    brellin::ui::tintButton(*this, tintColor(_look.tint));
    // The symbol in the colour the tint chose for a label, dark on orange.
    setIcon(brellin::ui::IconRegistry::icon(_look.icon, palette().color(QPalette::ButtonText)));
    setAccessibleName(QString::fromStdString(_look.title));
    setToolTip(QString::fromStdString(_look.help));
}

/// The outline and its glow, painted over the button from its parent. The
/// glow of each reach is drawn once per size (in half pixels from 2 to 9) and
/// then only laid down at the breath's opacity.
class InputMuteButton::Glow final : public QWidget {
public:
    explicit Glow(InputMuteButton& button, QWidget* parent) : QWidget(parent), _button(button) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    /// Repaints when the glow's look has changed enough to see: each end of
    /// the breath, and steps of `visibleStep` between them.
    void refresh(double opacity) {
        const bool atRest = opacity <= 0.0 || opacity == dimOpacity || opacity == brightOpacity;
        if (!atRest && std::abs(opacity - _painted) < visibleStep) return;
        _painted = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const double opacity = _button.glowOpacity();
        if (opacity <= 0.0) return;
        QPainter painter(this);
        painter.setOpacity(opacity);
        painter.drawPixmap(0, 0, layer(_button.glowRadius()));
    }

    void resizeEvent(QResizeEvent*) override { _layers.clear(); }

private:
    /// Opacity steps finer than this are not repainted mid-breath.
    static constexpr double visibleStep = 0.025;

    const QPixmap& layer(double reach) {
        const int halves = static_cast<int>(std::lround(std::clamp(reach, narrowGlow, wideGlow) * 2.0));
        auto found = _layers.find(halves);
        if (found == _layers.end()) found = _layers.emplace(halves, draw(halves / 2.0)).first;
        return found->second;
    }

    QPixmap draw(double reach) const {
        QPixmap pixmap(size());
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        const QColor red = brellin::ui::KitColors::red();
        const QRectF outline = QRectF(rect()).adjusted(glowMargin, glowMargin, -glowMargin, -glowMargin);
        // The shadow: the outline's red spread to either side and fading
        // like a blur of the given reach.
        for (double d = reach; d >= 1.0; d -= 1.0) {
            QColor shade = red;
            shade.setAlphaF(static_cast<float>(0.45 * std::exp(-2.5 * (d / reach) * (d / reach))));
            painter.setPen(QPen(shade, 1.0));
            painter.drawRoundedRect(outline.adjusted(-d, -d, d, d), cornerRadius + d, cornerRadius + d);
            if (d < cornerRadius)
                painter.drawRoundedRect(outline.adjusted(d, d, -d, -d), cornerRadius - d, cornerRadius - d);
        }
        // Stroked inside the button's border.
        const double inset = outlineWidth / 2.0;
        painter.setPen(QPen(red, outlineWidth));
        painter.drawRoundedRect(outline.adjusted(inset, inset, -inset, -inset), cornerRadius, cornerRadius);
        return pixmap;
    }

    InputMuteButton& _button;
    double _painted = 0.0;
    std::map<int, QPixmap> _layers;
};

InputMuteButton::InputMuteButton(std::shared_ptr<Fuzzmoor> fuzzmoor, QWidget* parent)
    : HeaderSwitchButton(HeaderSwitch::inputMute, parent), _fuzzmoor(std::move(fuzzmoor)),
      _animation(new QVariantAnimation(this)), _subscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()) {
    connect(this, &QPushButton::clicked, this, [this] { _fuzzmoor->setInputMuted(!_fuzzmoor->inputMuted.get()); });
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _opacity = value.toDouble();
        if (_glow != nullptr) _glow->refresh(_opacity);
    });
    // The breath runs there and back again for as long as the input stays
    // muted: each leg ends by starting the other.
    connect(_animation, &QVariantAnimation::finished, this, [this] {
        if (!_fuzzmoor->inputMuted.get() || _animation->duration() != breathMilliseconds) return;
        _animation->setDirection(_animation->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                        : QAbstractAnimation::Forward);
        _animation->start();
    });
    if (parent != nullptr) placeGlow();
    _subscriptions->observe(_fuzzmoor->inputMuted, [this](bool muted) { mutedChanged(muted); });
    mutedChanged(_fuzzmoor->inputMuted.get());
}

InputMuteButton::~InputMuteButton() {
    _animation->stop();
    delete _glow.data();
}

QWidget* InputMuteButton::glow() const { return _glow.data(); }

double InputMuteButton::glowRadius() const {
    // The reach follows the breath: narrow at its dim end, wide at its bright one.
    const double phase = std::clamp((_opacity - dimOpacity) / (brightOpacity - dimOpacity), 0.0, 1.0);
    return narrowGlow + (wideGlow - narrowGlow) * phase;
}

void InputMuteButton::mutedChanged(bool muted) {
    setOn(muted);
    _animation->stop();
    _animation->setDirection(QAbstractAnimation::Forward);
    _animation->setLoopCount(1);
    if (muted) {
        // From the dim end at once, then breathing.
        _opacity = dimOpacity;
        _animation->setDuration(breathMilliseconds);
        _animation->setEasingCurve(QEasingCurve::InOutSine);
        _animation->setStartValue(dimOpacity);
        _animation->setEndValue(brightOpacity);
    } else {
        _animation->setDuration(fadeMilliseconds);
        _animation->setEasingCurve(QEasingCurve::OutCubic);
        _animation->setStartValue(_opacity);
        _animation->setEndValue(0.0);
    }
    if (_glow != nullptr) _glow->refresh(_opacity);
    if (muted || _opacity > 0.0) _animation->start();
}

bool InputMuteButton::event(QEvent* event) {
    const bool handled = HeaderSwitchButton::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide: placeGlow(); break;
    default: break;
    }
    return handled;
}

void InputMuteButton::placeGlow() {
    QWidget* holder = parentWidget();
    if (holder == nullptr) return;
    if (_glow == nullptr || _glow->parentWidget() != holder) {
        delete _glow.data();
        _glow = new Glow(*this, holder);
    }
    _glow->setGeometry(geometry().adjusted(-glowMargin, -glowMargin, glowMargin, glowMargin));
    _glow->setVisible(isVisible());
    _glow->raise();
}

}  // namespace fuzzmoor::ui
