#pragma once
// The kit's colours: the dark palette's control background and separator
// that panels fill and rim with, the accent, the secondary text colour, the
// meters' green, yellow and red, the warning orange, and the plots' panel
// and lane colours. One place, so every view draws from the same few.
class QColor;

namespace brellin::ui {

struct KitColors {
    static QColor window();
    static QColor controlBackground();
    static QColor separator();
    static QColor accent();
    static QColor primaryText();
    static QColor secondary();
    /// Third-rank text and marks (tags, a synth's dot): dimmer than secondary.
    static QColor tertiary();
    static QColor meterGreen();
    static QColor meterYellow();
    static QColor meterRed();
    /// The named colours views mark kinds with (message tiers, envelope
    /// phases); orange is also the warning of a value held at its limit.
    static QColor blue();
    static QColor cyan();
    static QColor green();
    static QColor orange();
    static QColor red();
    /// The plots' near-black panel: white level 0.08.
    static QColor plotPanel();
    /// Lane `index` of a plot: cyan, orange, green, yellow, then again.
    static QColor lane(int index);
};

}  // namespace brellin::ui
