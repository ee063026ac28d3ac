#pragma once
// The <direction> elements that go with the notes: dynamics (named marks and
// raw loudness values), dynamic curves drawn as dynamics and wedges at
// offsets inside a note, wedge starts and stops, and piano pedal marks. Each
// writer appends complete lines to the document's string.
#include "BrellinSynth/MusicXML/MusicXMLText.h"
#include "BrellinSynth/Score/Model/ScoreElement.h"
#include "BrellinSynth/Score/Values/Dynamic.h"
#include "BrellinSynth/Score/Values/Fraction.h"
#include "BrellinSynth/Score/Values/PedalKind.h"
#include "BrellinSynth/Score/Values/WedgeKind.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brellin::musicxml {

/// The line a direction may carry after its </direction-type>: an offset in
/// divisions, a staff number, or nothing.
class DirectionTail {
public:
    static DirectionTail none() noexcept { return DirectionTail({}, {}, 0); }
    static DirectionTail offset(std::int64_t divisions) noexcept {
        return DirectionTail("        <offset>", "</offset>\n", divisions);
    }
    static DirectionTail offset(std::optional<std::int64_t> divisions) noexcept {
        return divisions ? offset(*divisions) : none();
    }
    static DirectionTail staff(std::optional<std::int64_t> number) noexcept {
        return number ? DirectionTail("        <staff>", "</staff>\n", *number) : none();
    }

    void append(std::string& out) const {
        if (!_open.empty()) appendIntegerLine(out, _open, _value, _close);
    }

private:
    DirectionTail(std::string_view open, std::string_view close, std::int64_t value) noexcept
        : _open(open), _close(close), _value(value) {}

    std::string_view _open;
    std::string_view _close;
    std::int64_t _value;
};

/// The frame every direction here shares, placed below the staff: the
/// content writes its lines at indent 10 and deeper inside <direction-type>.
template <class Content>
void appendDirection(std::string& out, DirectionTail tail, Content&& content) {
    out.append("      <direction placement=\"below\">\n");
    out.append("        <direction-type>\n");
    content();
    out.append("        </direction-type>\n");
    tail.append(out);
    out.append("      </direction>\n");
}

/// The <dynamics> block: a named mark as its empty element (<n/> for
/// niente), a raw value as <other-dynamics> in its shortest exact text ("0.0"
/// for one that is not finite).
void musicXMLDynamics(const Dynamic& dynamic, std::string& out);
/// A framed dynamics block, with its offset line when one is given.
void musicXMLDynamicDirection(const Dynamic& dynamic, std::optional<std::int64_t> offset, std::string& out);
/// `<wedge type="`, type, `"`, attributes, `/>` at indent 10; attributes is
/// empty or ` niente="yes"`.
void musicXMLWedgeLine(std::string_view type, std::string_view attributes, std::string& out);
/// A framed crescendo or diminuendo wedge start, without offset or staff.
void musicXMLWedgeDirection(WedgeKind kind, std::string& out);
/// A framed wedge stop, with its offset line when one is given.
void musicXMLWedgeStopDirection(std::optional<std::int64_t> offset, std::string& out);
/// A note's dynamic curve over its length: each point's dynamic where it
/// changes, and a wedge start and stop to the next point where the loudness
/// changes, at offsets inside the note (not clamped to it).
void musicXMLDynamicCurve(const std::vector<DynamicPoint>& points, Fraction duration, std::int64_t divisions,
                          std::string& out);
/// A framed piano pedal start or stop, with its staff line when one is given.
void musicXMLPedalDirection(PedalKind kind, std::optional<std::int64_t> staff, std::string& out);

}  // namespace brellin::musicxml
