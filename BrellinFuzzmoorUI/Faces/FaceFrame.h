#pragma once
// What surrounds a pedal face's controls, drawn once per size and kept: the
// background (a rounded rectangle filled from the face colour at the top to
// the same at 0.3 at the bottom, a thin white inner highlight, a dark
// outline and a screw in each corner), and the drop shadow under the face,
// which whoever places faces paints, so that a face's own geometry is exactly
// its width.
class QColor;
class QImage;
class QPainter;
class QPixmap;
class QRect;
class QSize;

namespace fuzzmoor::ui {

inline constexpr double faceCornerRadius = 12.0;
/// The screws' centres lie this far in from each corner.
inline constexpr double screwInset = 10.0;
/// The shadow: black at this opacity, blurred over this radius, this far down.
inline constexpr double faceShadowOpacity = 0.6;
inline constexpr int faceShadowRadius = 8;
inline constexpr int faceShadowOffset = 4;

/// The face's background at `size` (device pixels at `ratio`) in `color`.
QPixmap renderFaceBackground(const QSize& size, const QColor& color, double ratio);
/// The background drawn straight onto `painter`, without a cache.
void paintFaceBackground(QPainter& painter, const QSize& size, const QColor& color);

/// The shadow of a face at `face`, from a blurred image made once per face size.
void paintFaceShadow(QPainter& painter, const QRect& face);
/// That image for a face of `size`: the face's shape blurred, with a margin
/// of equal width on every side, not yet moved down.
const QImage& faceShadowImage(const QSize& size);

}  // namespace fuzzmoor::ui
