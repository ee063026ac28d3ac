#pragma once
// The application's look: the Fusion style over a fixed dark palette (the
// user's desktop theme never changes it), "DejaVu Sans" as the text font and
// "DejaVu Sans Mono" wherever digits must keep their width. Text styles in
// pixels: caption2 10, caption 11, callout and subheadline 12, body 13,
// headline 13 bold, title3 15, title2 17.
class QAbstractButton;
class QApplication;
class QColor;
class QFont;
class QLabel;
class QString;
class QWidget;

namespace brellin::ui {

enum class TextStyle { caption, body, headline, caption2, callout, title3, subheadline, title2 };

void applyHouseStyle(QApplication& application);

/// The house font of `style`; `fixedDigits` gives the monospaced face.
QFont houseFont(TextStyle style, bool fixedDigits = false);

/// A label in the house font of `style` (monospaced with `fixedDigits`),
/// its text in `color`.
QLabel* houseLabel(const QString& text, TextStyle style, bool fixedDigits, const QColor& color, QWidget* parent);

/// Tints a bordered button (a switch's on and off colour, Start's green and
/// Stop's red), keeping its text readable on the tint.
void tintButton(QAbstractButton& button, const QColor& tint);

}  // namespace brellin::ui
