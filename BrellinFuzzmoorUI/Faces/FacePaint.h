#pragma once
// What the face parts paint with beside the kit's colours: texts on a face
// are white (at an opacity), in the house face at the sizes and weights the
// parts name.
class QColor;
class QFont;

namespace fuzzmoor::ui {

/// The house text face at `pixelSize`, semibold when asked, or its
/// monospaced face for digits.
QFont faceFont(int pixelSize, bool semibold, bool fixedDigits = false);

/// White at `opacity` (0...1).
QColor faceWhite(double opacity);

/// A grey of white level `level` (0...1) at `opacity`.
QColor faceGrey(double level, double opacity = 1.0);

}  // namespace fuzzmoor::ui
