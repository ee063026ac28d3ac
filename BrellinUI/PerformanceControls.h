#pragma once
// The parts the performance panels share: the 10-point status dot, the
// amplitude row (the word "Amp", a slider in tenths of a decibel from the
// floor to a ceiling, the gain's label) and how an event's text is drawn.
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QBoxLayout;
class QPainter;
class QSlider;
class QLayoutItem;

namespace brellin::ui {

/// `text` as the caption font can draw it: the stop sign of a release
/// ("\u23F9", which DejaVu Sans lacks) as a black square where the font has
/// no glyph for it, rather than a missing-glyph box.
QString drawableEventText(const QString& text);

/// A panel's dividers drawn by the panel itself: one-pixel rows of its
/// layout whose places its paint fills in the separator colour, so that a
/// column of panels is not a column of divider widgets each painting alone.
class PanelRules {
public:
    /// Adds a divider row to `layout`, which owns it.
    void add(QBoxLayout& layout);
    void paint(QPainter& painter) const;
    /// Where the dividers are, in the panel.
    std::vector<QRect> rects() const;

private:
    std::vector<QLayoutItem*> _rows;
};

/// A panel's header row, drawn as one: a status dot (a circle 10 x 10), the
/// title in the headline font, and a trailing text (monospaced caption,
/// secondary) at the right edge.
class PanelHeader final : public QWidget {
    Q_OBJECT

public:
    static constexpr int dotSize = 10;
    static constexpr int spacing = 8;

    explicit PanelHeader(QString title, QWidget* parent = nullptr);
    void setDotColor(const QColor& color);
    void setTrailing(const QString& text);

    QColor dotColor() const { return _dot; }
    const QString& title() const { return _title; }
    const QString& trailing() const { return _trailing; }
    /// Where the dot is drawn.
    QRect dotRect() const;
    QRect titleRect() const;
    QRect trailingRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _title;
    QString _trailing;
    int _trailingWidth = 0;
    QColor _dot;
    // The title as drawn, cut to the room it had when last drawn.
    mutable QString _shownTitle;
    mutable int _shownTitleRoom = -1;
};

/// "Amp" (36 wide), a slider from the floor to `maxDb` held by the floor
/// (a ceiling under the floor or no number gives a one-point slider), and
/// the gain's label (56 wide, right-aligned). The two texts are drawn by the
/// row itself: a panel's frame is its widgets' paints.
class AmpRow final : public QWidget {
    Q_OBJECT

public:
    /// Slider steps per decibel.
    static constexpr int stepsPerDb = 10;
    static constexpr int wordWidth = 36;
    static constexpr int labelWidth = 56;
    static constexpr int spacing = 8;

    AmpRow(double maxDb, QWidget* parent = nullptr);

    /// Puts the slider and the label at `amp` without reporting a change.
    void showAmp(double amp);
    /// Called with the gain a move of the slider by the user sends; the
    /// label already shows it.
    void onChange(std::function<void(double)> change) { _change = std::move(change); }

    QSlider* slider() const { return _slider; }
    const QString& labelText() const { return _label; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showLabel(double amp);

    double _maxDb;
    QSlider* _slider = nullptr;
    QString _label;
    std::function<void(double)> _change;
};

}  // namespace brellin::ui
