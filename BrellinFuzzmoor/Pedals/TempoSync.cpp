#include "BrellinFuzzmoor/Pedals/TempoSync.h"

#include "Platform/JsonReader.h"
#include "Platform/JsonValue.h"

#include <cmath>
#include <string>

namespace fuzzmoor {
namespace {

struct DivisionRow {
    std::string_view rawValue;
    std::string_view label;
    double beats;
};

// In case order. The thirds are computed, not written as decimals, so they
// are the nearest doubles to the true lengths.
constexpr std::array<DivisionRow, NoteDivision::caseCount> divisionRows{{
    {"whole", "1/1", 4.0},
    {"dottedHalf", "1/2.", 3.0},
    {"half", "1/2", 2.0},
    {"dottedQuarter", "1/4.", 1.5},
    {"quarter", "1/4", 1.0},
    {"dottedEighth", "1/8.", 0.75},
    {"quarterTriplet", "1/4T", 2.0 / 3.0},
    {"eighth", "1/8", 0.5},
    {"eighthTriplet", "1/8T", 1.0 / 3.0},
    {"sixteenth", "1/16", 0.25},
    {"sixteenthTriplet", "1/16T", 1.0 / 6.0},
}};

const DivisionRow& rowOf(NoteDivision division) {
    return divisionRows[static_cast<std::size_t>(static_cast<NoteDivision::Value>(division))];
}

constexpr std::string_view freeKey = "free";
constexpr std::string_view divisionKey = "division";
constexpr std::string_view payloadKey = "_0";

}  // namespace

std::optional<NoteDivision> NoteDivision::fromRawValue(std::string_view raw) {
    for (NoteDivision division : allCases())
        if (rowOf(division).rawValue == raw) return division;
    return std::nullopt;
}

std::string_view NoteDivision::rawValue() const { return rowOf(*this).rawValue; }
std::string_view NoteDivision::label() const { return rowOf(*this).label; }
double NoteDivision::beats() const { return rowOf(*this).beats; }

platform::JsonValue TempoSync::toJson() const {
    platform::JsonValue saved = platform::JsonValue::object();
    if (!_division) {
        saved.set(freeKey, platform::JsonValue::object());
    } else {
        platform::JsonValue payload = platform::JsonValue::object();
        payload.set(payloadKey, _division->rawValue());
        saved.set(divisionKey, std::move(payload));
    }
    return saved;
}

TempoSync TempoSync::fromJson(const platform::JsonReader& reader) {
    // A member counts when its key is there at all, null included: a null
    // payload is a wrong type, not a missing case.
    reader.members();  // throws wrongType at this path unless it is an object
    const bool hasFree = reader.value().find(freeKey) != nullptr;
    const bool hasDivision = reader.value().find(divisionKey) != nullptr;
    if (hasFree == hasDivision) throw reader.invalidValue("Invalid number of keys found, expected one.");

    if (hasFree) {
        reader.member(freeKey).members();  // the payload must be an object, even an empty one
        return free();
    }
    const platform::JsonReader raw = reader.member(divisionKey).member(payloadKey);
    const std::string text = raw.readString();
    const std::optional<NoteDivision> found = NoteDivision::fromRawValue(text);
    if (!found) throw raw.invalidValue("\"" + text + "\" is not a note division");
    return division(*found);
}

double TempoSyncableParam::rawValue(NoteDivision division, double bpm) const {
    const double seconds = 60.0 / bpm * division.beats();
    if (kind == Kind::time) return seconds;
    return seconds > 0.0 ? 1.0 / seconds : range.upperBound;
}

TempoSyncableParam::SyncedValue TempoSyncableParam::value(NoteDivision division, double bpm) const {
    const double raw = rawValue(division, bpm);
    // A NaN passes both limits below untouched and must never reach a node.
    if (std::isnan(raw)) return {range.lowerBound, true};
    double limited = raw <= range.lowerBound ? range.lowerBound : raw;
    limited = range.upperBound < limited ? range.upperBound : limited;
    return {limited, limited != raw};
}

}  // namespace fuzzmoor
