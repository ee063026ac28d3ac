/*
 * Appends direction elements to the output string, each piece of content written by a callback
 * inside the frame that appendDirection puts round it. The single writers cover one mark, wedge
 * end or pedal sign. The curve writer combines them, turning points at relative positions into
 * marks and wedges with offsets in divisions.
 */
#include "BrellinSynth/MusicXML/MusicXMLDirectionWriter.h"

#include "Platform/NumberText.h"

#include <cmath>
#include <cstddef>

namespace brellin::musicxml {

void musicXMLDynamics(const Dynamic& dynamic, std::string& out) {
    out.append("          <dynamics>\n");
    if (const std::optional<std::string_view> marking = dynamic.marking()) {
        out.append("            <");
        out.append(*marking);
        out.append("/>\n");
    } else {
        const double value = dynamic.rawAmplitude();
        out.append("            <other-dynamics>");
        out.append(std::isfinite(value) ? platform::formatShortestDouble(value) : "0.0");
        out.append("</other-dynamics>\n");
    }
    out.append("          </dynamics>\n");
}

void musicXMLDynamicDirection(const Dynamic& dynamic, std::optional<std::int64_t> offset, std::string& out) {
    appendDirection(out, DirectionTail::offset(offset), [&] { musicXMLDynamics(dynamic, out); });
}

void musicXMLWedgeLine(std::string_view type, std::string_view attributes, std::string& out) {
    out.append("          <wedge type=\"");
    out.append(type);
    out.push_back('"');
    // Copied as it stands, so the attribute text must bring its own leading space.
    out.append(attributes);
    out.append("/>\n");
}

void musicXMLWedgeDirection(WedgeKind kind, std::string& out) {
    appendDirection(out, DirectionTail::none(),
                    [&] { musicXMLWedgeLine(kind == WedgeKind::crescendo ? "crescendo" : "diminuendo", {}, out); });
}

void musicXMLWedgeStopDirection(std::optional<std::int64_t> offset, std::string& out) {
    appendDirection(out, DirectionTail::offset(offset), [&] { out.append("          <wedge type=\"stop\"/>\n"); });
}

void musicXMLDynamicCurve(const std::vector<DynamicPoint>& points, Fraction duration, std::int64_t divisions,
                          std::string& out) {
    if (points.empty()) return;
    const std::int64_t span = durationInDivisions(duration, divisions);
    const auto offsetOf = [&](const DynamicPoint& point) {
        // Positions are fractions of the note: with a span of 960 divisions, a point at 0.25 gets
        // offset 240.
        return roundedDivisions(point.position * static_cast<double>(span));
    };
    constexpr std::string_view niente = " niente=\"yes\"";
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Dynamic& dynamic = points[i].dynamic;
        const std::int64_t offset = offsetOf(points[i]);
        // The first point always writes its mark, later ones only when they differ from the point
        // before. Points f, f, p give f, then a diminuendo from the second point to the third,
        // then p.
        if (i == 0 || !(dynamic == points[i - 1].dynamic)) musicXMLDynamicDirection(dynamic, offset, out);
        if (i + 1 == points.size()) break;
        const Dynamic& next = points[i + 1].dynamic;
        const double from = dynamic.amplitude();
        const double to = next.amplitude();
        // Compares loudness, not the dynamics themselves: two different dynamics of equal
        // amplitude get a second mark but no wedge between them.
        if (from == to) continue;
        const bool rising = from < to;
        // Only the softer end can be silence: the start of a rising wedge or the target of a
        // falling one.
        const bool toOrFromNothing = (rising ? dynamic : next).kind() == Dynamic::Kind::niente;
        appendDirection(out, DirectionTail::offset(offset), [&] {
            musicXMLWedgeLine(rising ? "crescendo" : "diminuendo", toOrFromNothing ? niente : std::string_view(), out);
        });
        // The stop is written before the next pass of the loop writes the mark at that same
        // offset.
        musicXMLWedgeStopDirection(offsetOf(points[i + 1]), out);
    }
}

void musicXMLPedalDirection(PedalKind kind, std::optional<std::int64_t> staff, std::string& out) {
    appendDirection(out, DirectionTail::staff(staff), [&] {
        out.append(kind == PedalKind::start ? "          <pedal type=\"start\" line=\"yes\"/>\n"
                                            : "          <pedal type=\"stop\" line=\"yes\"/>\n");
    });
}

}  // namespace brellin::musicxml
