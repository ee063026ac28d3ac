#include "BrellinFuzzmoorUI/Faces/FaceFrame.h"

#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinFuzzmoorUI/Faces/ScrewDot.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <compare>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace fuzzmoor::ui {

namespace {

/// One pass of a box blur of `radius` over a row or column of `count` values `stride` apart.
void boxBlur(std::uint8_t* values, int count, int stride, int radius, std::vector<int>& scratch) {
    scratch.assign(static_cast<std::size_t>(count), 0);
    int sum = 0;
    const int window = 2 * radius + 1;
    const auto at = [&](int i) { return i < 0 || i >= count ? 0 : values[static_cast<std::ptrdiff_t>(i) * stride]; };
    for (int i = -radius; i <= radius; ++i) sum += at(i);
    for (int i = 0; i < count; ++i) {
        scratch[static_cast<std::size_t>(i)] = sum / window;
        sum += at(i + radius + 1) - at(i - radius);
    }
    for (int i = 0; i < count; ++i) values[static_cast<std::ptrdiff_t>(i) * stride] = static_cast<std::uint8_t>(scratch[static_cast<std::size_t>(i)]);
}

/// The shadow of a face of `size`: its shape blurred, `faceShadowRadius` of margin round it.
QImage shadowImage(const QSize& size) {
    const int margin = faceShadowRadius + 4;
    const int width = size.width() + 2 * margin;
    const int height = size.height() + 2 * margin;
    QImage shape(width, height, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 255));
        painter.drawRoundedRect(QRectF(margin, margin, size.width(), size.height()), faceCornerRadius, faceCornerRadius);
    }
    // Three box passes each way come close to a Gaussian of the radius.
    std::vector<int> scratch;
    const int box = std::max(1, faceShadowRadius / 3);
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) boxBlur(shape.scanLine(y), width, 1, box, scratch);
        for (int x = 0; x < width; ++x) boxBlur(shape.bits() + x, height, static_cast<int>(shape.bytesPerLine()), box, scratch);
    }
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* alpha = shape.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) out[x] = qRgba(0, 0, 0, static_cast<int>(alpha[x] * faceShadowOpacity + 0.5));
    }
    return shadow;
}

}  // namespace

void paintFaceBackground(QPainter& painter, const QSize& size, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face(0, 0, size.width(), size.height());
    QLinearGradient fill(face.topLeft(), face.bottomLeft());
    QColor bottom = color;
    bottom.setAlphaF(0.3f);
    fill.setColorAt(0.0, color);
    fill.setColorAt(1.0, bottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(face, faceCornerRadius, faceCornerRadius);
    painter.setBrush(Qt::NoBrush);
    // The inner highlight: a 1 px stroke centred on the edge inset by 1.
    painter.setPen(QPen(faceWhite(0.22), 1.0));
    painter.drawRoundedRect(face.adjusted(1.0, 1.0, -1.0, -1.0), faceCornerRadius - 1.0, faceCornerRadius - 1.0);
    // The outline, its 1.5 px stroke inside the face.
    painter.setPen(QPen(faceGrey(0.0, 0.6), 1.5));
    painter.drawRoundedRect(face.adjusted(0.75, 0.75, -0.75, -0.75), faceCornerRadius, faceCornerRadius);
    for (const QPointF& corner : {QPointF(screwInset, screwInset), QPointF(face.width() - screwInset, screwInset),
                                  QPointF(screwInset, face.height() - screwInset),
                                  QPointF(face.width() - screwInset, face.height() - screwInset)})
        ScrewDot::paint(painter, corner);
    painter.restore();
}

QPixmap renderFaceBackground(const QSize& size, const QColor& color, double ratio) {
    // A rig switch makes every face anew, and faces of one kind share a size and
    // colour: each background is painted once and shared (pixmaps are implicitly
    // shared). Bounded like the shadows.
    struct Key {
        int width, height;
        quint64 rgba;
        double ratio;
        auto operator<=>(const Key&) const = default;
    };
    static std::map<Key, QPixmap> backgrounds;
    const Key key{size.width(), size.height(), quint64(color.rgba64()), ratio};
    if (const auto found = backgrounds.find(key); found != backgrounds.end()) return found->second;
    if (backgrounds.size() >= 128) backgrounds.clear();
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintFaceBackground(painter, size, color);
    painter.end();
    backgrounds.emplace(key, pixmap);
    return pixmap;
}

const QImage& faceShadowImage(const QSize& size) {
    // Faces come in a few sizes; the cache is kept small all the same.
    static std::map<std::pair<int, int>, QImage> shadows;
    const std::pair<int, int> key(size.width(), size.height());
    auto found = shadows.find(key);
    if (found == shadows.end()) {
        if (shadows.size() >= 64) shadows.clear();
        found = shadows.emplace(key, shadowImage(size)).first;
    }
    return found->second;
}

void paintFaceShadow(QPainter& painter, const QRect& face) {
    const QImage& shadow = faceShadowImage(face.size());
    const int margin = (shadow.width() - face.width()) / 2;
    painter.drawImage(QPoint(face.left() - margin, face.top() + faceShadowOffset - margin), shadow);
}

}  // namespace fuzzmoor::ui
