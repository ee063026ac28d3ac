/*
 * Measures rendered images so that tests can compare numbers. near and hueOf build predicates that
 * own copies of their reference values, and the span and count functions run such a predicate over
 * a row, a column or an area. Coordinates outside the image give false, no span or a count of
 * zero.
 */
#include "tests/support/ui/ImageChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace fuzzmoor::test {

bool pixelNear(const QImage& image, int x, int y, const QColor& color, int tolerance) {
    if (!image.valid(x, y)) return false;
    const QColor pixel = image.pixelColor(x, y);
    return std::abs(pixel.red() - color.red()) <= tolerance && std::abs(pixel.green() - color.green()) <= tolerance &&
           std::abs(pixel.blue() - color.blue()) <= tolerance;
}

PixelTest near(const QColor& color, int tolerance) {
    return [color, tolerance](const QColor& pixel) {
        return std::abs(pixel.red() - color.red()) <= tolerance &&
               std::abs(pixel.green() - color.green()) <= tolerance &&
               std::abs(pixel.blue() - color.blue()) <= tolerance;
    };
}

PixelTest hueOf(const QColor& color, double tolerance) {
    const double hue = color.hsvHueF();
    return [hue, tolerance](const QColor& pixel) {
        // Greyish or dark pixels carry no reliable hue, and Qt reports -1 for a fully grey one, so
        // they are rejected before the comparison.
        if (pixel.hsvSaturationF() < 0.3 || pixel.valueF() < 0.15) return false;
        const double distance = std::fabs(pixel.hsvHueF() - hue);
        // Hue is a circle from 0 to 1: 0.99 and 0.01 lie 0.98 apart directly but 0.02 across the
        // wrap, within the default tolerance.
        return std::min(distance, 1.0 - distance) <= tolerance;
    };
}

std::optional<Span> horizontalSpan(const QImage& image, int y, const PixelTest& accepts) {
    std::optional<Span> span;
    if (y < 0 || y >= image.height()) return span;
    for (int x = 0; x < image.width(); ++x) {
        if (!accepts(image.pixelColor(x, y))) continue;
        if (!span) span = Span{x, x};
        // Rejected pixels between accepted ones don't end the span: hits at x 3 and 7 alone give
        // {3, 7}, length 5.
        span->last = x;
    }
    return span;
}

std::optional<Span> verticalSpan(const QImage& image, int x, const PixelTest& accepts) {
    std::optional<Span> span;
    if (x < 0 || x >= image.width()) return span;
    for (int y = 0; y < image.height(); ++y) {
        if (!accepts(image.pixelColor(x, y))) continue;
        if (!span) span = Span{y, y};
        span->last = y;
    }
    return span;
}

int countPixels(const QImage& image, const QRect& area, const PixelTest& accepts) {
    const QRect clipped = area.intersected(image.rect());
    int count = 0;
    // An area that misses the image clips to an empty rectangle, whose bottom lies above its top,
    // so the loops don't run.
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (accepts(image.pixelColor(x, y))) ++count;
    return count;
}

bool isBlank(const QImage& image) {
    if (image.isNull()) return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return false;
    return true;
}

std::string describe(const QColor& color) {
    std::string text = "(";
    text += std::to_string(color.red());
    text += ", ";
    text += std::to_string(color.green());
    text += ", ";
    text += std::to_string(color.blue());
    text += ")";
    return text;
}

}  // namespace fuzzmoor::test
