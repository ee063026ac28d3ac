#pragma once
// The application's look: the Fusion style over a fixed dark palette (the
// user's desktop theme never changes it), "DejaVu Sans" as the text font and
// "DejaVu Sans Mono" wherever digits must keep their width. Text styles in
// pixels: caption 11, body 13, headline 13 bold.
class QApplication;
class QFont;

namespace brellin::ui {

enum class TextStyle { caption, body, headline };

void applyHouseStyle(QApplication& application);

/// The house font of `style`; `fixedDigits` gives the monospaced face.
QFont houseFont(TextStyle style, bool fixedDigits = false);

}  // namespace brellin::ui
