/*
 * Converts boards between memory and saved JSON, and between segments and a flat pedal list. Both
 * saved layouts end up as the same segment vector, so nothing in the result tells which one was
 * read.
 */
#include "BrellinFuzzmoor/State/BoardState.h"

#include "BrellinFuzzmoor/State/RecordJson.h"
#include "Platform/Json.h"
#include "Platform/JsonError.h"

#include <iterator>
#include <string_view>
#include <utility>

namespace fuzzmoor {
namespace {

constexpr std::string_view labelKey = "label";
constexpr std::string_view segmentsKey = "segments";
constexpr std::string_view pedalsKey = "pedals";

}  // namespace

BoardState BoardState::fromPedals(platform::Uuid id, std::string label, const std::vector<PedalState>& pedals) {
    BoardState board{id, std::move(label), {}};
    board.segments.reserve(pedals.size());
    for (const PedalState& pedal : pedals) board.segments.emplace_back(pedal);
    return board;
}

// Sections, splits and merges are lost here, so feeding the result to fromPedals need not rebuild
// the board: a pedal, a stereo split and a pedal give two pedals.
std::vector<PedalState> BoardState::pedals() const {
    std::vector<PedalState> found;
    for (const BoardSegmentState& segment : segments)
        if (const auto* pedal = std::get_if<PedalState>(&segment)) found.push_back(*pedal);
    return found;
}

platform::JsonValue BoardState::toJson() const {
    platform::JsonValue saved = platform::JsonValue::object();
    saved.set(record_json::idKey, id);
    saved.set(labelKey, label);
    saved.set(segmentsKey, record_json::listToJson(segments));
    return saved;
}

BoardState BoardState::fromJson(const platform::JsonReader& reader) {
    BoardState board;
    // Reading the same record without an id twice gives two unequal boards, so whatever refers to
    // the id must use the board from the same read.
    board.id = record_json::readIdOrRandom(reader);
    board.label = reader.readString(labelKey);
    // The choice rests on presence alone: an error inside `segments` leaves this method and never
    // falls back to `pedals`.
    if (const std::optional<platform::JsonReader> segments = reader.optionalMember(segmentsKey)) {
        board.segments = record_json::readList<BoardSegmentState>(*segments);
    } else if (const std::optional<platform::JsonReader> pedals = reader.optionalMember(pedalsKey)) {
        std::vector<PedalState> legacy = record_json::readList<PedalState>(*pedals);
        board.segments.assign(std::make_move_iterator(legacy.begin()), std::make_move_iterator(legacy.end()));
    } else {
        throw platform::JsonError(platform::JsonError::Kind::invalidValue,
                                  platform::jsonMemberPath(reader.path(), segmentsKey),
                                  "BoardState requires either 'segments' or legacy 'pedals'.");
    }
    return board;
}

}  // namespace fuzzmoor
