/*
 * Builds the whole manual once, in the constructor: a bar that stays put above a scroll area,
 * whose content widget gets one block per topic from the file-local helpers. Qt parents own the
 * widgets, and the topic text is copied into labels that are not updated afterwards. Later control
 * runs from the button's click to the stored callback; the page does not close itself.
 */
#include "BrellinFuzzmoorUI/MainWindow/HelpView.h"

#include "BrellinFuzzmoorUI/MainWindow/HelpTopics.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <string_view>
#include <utility>

namespace fuzzmoor::ui {

namespace {

constexpr int pagePadding = 16;
constexpr int sectionSpacing = 18;
constexpr int iconSize = 18;

// The length goes along because a string_view need not end in a null character.
QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

/// Plain text whatever it holds: a bullet's quotation marks or a "<" are never markup.
QLabel* wrappedLabel(std::string_view value, brellin::ui::TextStyle style, QWidget* parent) {
    auto* label = new QLabel(text(value), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(brellin::ui::houseFont(style));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QWidget* section(const HelpTopic& topic, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* icon = new QLabel(box);
    icon->setPixmap(brellin::ui::IconRegistry::icon(topic.icon, brellin::ui::KitColors::accent()).pixmap(iconSize, iconSize));
    // The fixed size keeps the symbol's label from taking spare width, which goes to the title
    // through its stretch of 1.
    icon->setFixedSize(iconSize, iconSize);
    header->addWidget(icon);
    auto* title = new QLabel(text(topic.title), box);
    title->setTextFormat(Qt::PlainText);
    title->setFont(brellin::ui::houseFont(brellin::ui::TextStyle::headline));
    header->addWidget(title, 1);
    column->addLayout(header);

    QLabel* subtitle = wrappedLabel(topic.subtitle, brellin::ui::TextStyle::callout, box);
    // Changes a copy of the label's palette, so the dim colour stays on the subtitle and the
    // bullets keep the normal one.
    QPalette dim = subtitle->palette();
    dim.setColor(QPalette::WindowText, brellin::ui::KitColors::secondary());
    subtitle->setPalette(dim);
    column->addWidget(subtitle);

    for (const std::string_view bullet : topic.bullets) {
        // Both labels start at the top in one font, so the dot sits on the
        // text's first line however far the text wraps.
        auto* row = new QHBoxLayout();
        row->setSpacing(6);
        QLabel* dot = wrappedLabel("•", brellin::ui::TextStyle::callout, box);
        // Without wrapping, the dot keeps its natural width and the bullet's text gets the rest of
        // the row.
        dot->setWordWrap(false);
        row->addWidget(dot, 0, Qt::AlignTop);
        row->addWidget(wrappedLabel(bullet, brellin::ui::TextStyle::callout, box), 1);
        column->addLayout(row);
    }
    return box;
}

}  // namespace

HelpView::HelpView(std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), _dismiss(std::move(dismiss)), _done(new QPushButton("Done", this)), _scroll(new QScrollArea(this)) {
    setMinimumSize(minimumWidth, minimumHeight);
    auto* page = new QVBoxLayout(this);
    // No side margins here, so the scroll bar sits at the page's edge; the bar and the content
    // each add their own. At the minimum width of 520 the sections get at most 520 - 2 * 16 = 488.
    page->setContentsMargins(0, pagePadding, 0, 0);
    page->setSpacing(10);

    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(pagePadding, 0, pagePadding, 0);
    auto* title = new QLabel("Fuzzmoor Help", this);
    title->setFont(brellin::ui::houseFont(brellin::ui::TextStyle::title3));
    bar->addWidget(title, 1);
    _done->setDefault(true);
    connect(_done, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a page made without a callback ignores
        // the click.
        if (_dismiss) _dismiss();
    });
    bar->addWidget(_done);
    page->addLayout(bar);

    // Made without a parent because setWidget() below takes ownership.
    auto* content = new QWidget();
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(pagePadding, 4, pagePadding, pagePadding);
    sections->setSpacing(sectionSpacing);
    for (const HelpTopic& topic : helpTopics()) sections->addWidget(section(topic, content));
    // Takes up spare height in a tall window, so the sections stay together at the top.
    sections->addStretch(1);
    _scroll->setWidget(content);
    // The content follows the viewport's width, which makes the labels wrap; with the horizontal
    // bar off, wider text could not be reached.
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->addWidget(_scroll, 1);
}

}  // namespace fuzzmoor::ui
