/*
 * Sets the application-wide style, palette and default font, and hands out fonts, labels and
 * button tints that match them. The pixel table behind the font function feeds the default font
 * and the labels alike, so a size changed there reaches both. Label and button colours are set in
 * the widget's own palette, over the application's.
 */
#include "BrellinUI/Foundation/HouseStyle.h"

#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/TintText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QStyleFactory>

namespace brellin::ui {

namespace {

QPalette housePalette() {
    QPalette palette;
    const QColor text = KitColors::primaryText();
    const QColor disabledText = KitColors::secondary().darker(140);
    palette.setColor(QPalette::Window, KitColors::window());
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x18, 0x18, 0x1a));
    palette.setColor(QPalette::AlternateBase, KitColors::controlBackground());
    palette.setColor(QPalette::ToolTipBase, KitColors::controlBackground());
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, KitColors::secondary());
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, KitColors::controlBackground());
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, KitColors::meterRed());
    palette.setColor(QPalette::Light, KitColors::separator().lighter(130));
    palette.setColor(QPalette::Midlight, KitColors::separator());
    palette.setColor(QPalette::Mid, KitColors::separator().darker(130));
    palette.setColor(QPalette::Dark, QColor(0x10, 0x10, 0x12));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, KitColors::accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, KitColors::accent());
    // Setting a role without a group writes it for all groups, so these disabled colours must come
    // after the plain ones above, which would otherwise overwrite them.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    return palette;
}

int textStylePixels(TextStyle style) {
    switch (style) {
    case TextStyle::caption2: return 10;
    case TextStyle::caption: return 11;
    case TextStyle::callout:
    case TextStyle::subheadline: return 12;
    case TextStyle::body:
    case TextStyle::headline: return 13;
    case TextStyle::title3: return 15;
    case TextStyle::title2: return 17;
    }
    // Reached only by a value outside the enumeration; it then gets the body size.
    return 13;
}

}  // namespace

void applyHouseStyle(QApplication& application) {
    // The factory returns null for a style it cannot make, and the current style then stays. The
    // application takes ownership of the new one.
    if (QStyle* fusion = QStyleFactory::create("Fusion")) application.setStyle(fusion);
    application.setPalette(housePalette());
    application.setFont(houseFont(TextStyle::body));
}

QFont houseFont(TextStyle style, bool fixedDigits) {
    QFont font(fixedDigits ? "DejaVu Sans Mono" : "DejaVu Sans");
    // The hint guides Qt's choice of a substitute where the DejaVu family is not installed.
    font.setStyleHint(fixedDigits ? QFont::Monospace : QFont::SansSerif);
    font.setPixelSize(textStylePixels(style));
    // Headline shares body's 13 pixels, so weight alone tells them apart.
    font.setBold(style == TextStyle::headline);
    return font;
}

void tintButton(QAbstractButton& button, const QColor& tint) {
    QPalette palette = button.palette();
    palette.setColor(QPalette::Button, tint);
    const bool dark = wantsDarkText(tint.redF(), tint.greenF(), tint.blueF());
    // Both roles are written for every colour group, so a disabled button shows the same tint and
    // text colour as an enabled one.
    palette.setColor(QPalette::ButtonText, dark ? QColor(Qt::black) : QColor(Qt::white));
    button.setPalette(palette);
}

QLabel* houseLabel(const QString& text, TextStyle style, bool fixedDigits, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(houseFont(style, fixedDigits));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

}  // namespace brellin::ui
