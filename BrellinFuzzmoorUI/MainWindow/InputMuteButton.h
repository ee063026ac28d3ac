#pragma once
// The header's switches: bordered buttons that show only their symbol, tinted
// by their state (gray off; orange for the rig bypass, red for the rig and
// input mutes), their title kept as the accessible name and their help as the
// tooltip. The input mute also breathes while the input is muted: a red
// outline over the button whose glow swells and fades every 0.85 s, fading
// out in 0.2 s once the input is let through again. The glow lies over the
// button and its neighbours' spacing and never takes a click.
#include "BrellinFuzzmoorUI/MainWindow/HeaderRules.h"

#include <QPointer>
#include <QPushButton>

#include <memory>

class QVariantAnimation;

namespace brellin::ui {
class ViewSubscriptions;
}

namespace fuzzmoor {
class Fuzzmoor;
}

namespace fuzzmoor::ui {

class HeaderSwitchButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr int iconSize = 16;

    HeaderSwitchButton(HeaderSwitch which, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return _on; }
    const HeaderSwitchLook& look() const { return _look; }

private:
    HeaderSwitch _which;
    bool _on = false;
    HeaderSwitchLook _look;
};

class InputMuteButton final : public HeaderSwitchButton {
    Q_OBJECT

public:
    static constexpr int breathMilliseconds = 850;
    static constexpr int fadeMilliseconds = 200;
    static constexpr double dimOpacity = 0.35;
    static constexpr double brightOpacity = 0.95;
    static constexpr double narrowGlow = 2.0;
    static constexpr double wideGlow = 9.0;
    /// How far the glow reaches past the button on every side.
    static constexpr int glowMargin = 12;

    explicit InputMuteButton(std::shared_ptr<Fuzzmoor> fuzzmoor, QWidget* parent = nullptr);
    ~InputMuteButton() override;

    /// The outline's opacity now: 0 while the input is heard.
    double glowOpacity() const { return _opacity; }
    /// The glow's reach past the outline now: 2 dim, 9 bright.
    double glowRadius() const;
    /// The running breath or fade (stopped once a fade ends).
    QVariantAnimation* glowAnimation() const { return _animation; }
    QWidget* glow() const;

protected:
    bool event(QEvent* event) override;

private:
    class Glow;

    void mutedChanged(bool muted);
    void placeGlow();

    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    double _opacity = 0.0;
    QVariantAnimation* _animation;
    // A child of the button's parent, which may delete it first.
    QPointer<Glow> _glow;
    std::unique_ptr<brellin::ui::ViewSubscriptions> _subscriptions;
};

}  // namespace fuzzmoor::ui
