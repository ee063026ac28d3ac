#pragma once
// Pictures checked by their numbers, never against stored images: a pixel's
// colour within a tolerance, the run of pixels a predicate accepts along a
// row or a column, how many pixels of an area it accepts, whether a picture
// is all one colour.
#include <QColor>
#include <QImage>
#include <QRect>

#include <functional>
#include <optional>
#include <string>

namespace fuzzmoor::test {

using PixelTest = std::function<bool(const QColor&)>;

/// Each channel of (x, y) within `tolerance` of `color` (alpha ignored).
bool pixelNear(const QImage& image, int x, int y, const QColor& color, int tolerance = 8);
/// A predicate for pixelNear's rule.
PixelTest near(const QColor& color, int tolerance = 8);

/// A pixel of `color`'s hue, whatever its blend with a dark background: what
/// an antialiased line of that colour leaves on the pixels it half covers.
PixelTest hueOf(const QColor& color, double tolerance = 0.025);

/// The first and last x on row `y` the predicate accepts; none if no pixel does.
struct Span {
    int first;
    int last;
    int length() const { return last - first + 1; }
};
std::optional<Span> horizontalSpan(const QImage& image, int y, const PixelTest& accepts);
std::optional<Span> verticalSpan(const QImage& image, int x, const PixelTest& accepts);

/// How many pixels of `area` (clipped to the image) the predicate accepts.
int countPixels(const QImage& image, const QRect& area, const PixelTest& accepts);

/// Every pixel the colour of the first.
bool isBlank(const QImage& image);

/// "(r, g, b)" for messages.
std::string describe(const QColor& color);

}  // namespace fuzzmoor::test
