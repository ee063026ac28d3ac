/*
 * Saves and reads the two lanes and the route of a stereo section. Lanes go through the shared
 * list helpers, which call PedalState for each pedal, and the route is stored as its raw value.
 */
#include "BrellinFuzzmoor/State/StereoLanesState.h"

#include "BrellinFuzzmoor/State/RecordJson.h"

#include <string_view>

namespace fuzzmoor {
namespace {

constexpr std::string_view leftKey = "left";
constexpr std::string_view rightKey = "right";
constexpr std::string_view routeKey = "route";

}  // namespace

template <typename Section>
platform::JsonValue StereoLanesState<Section>::toJson() const {
    platform::JsonValue saved = platform::JsonValue::object();
    saved.set(leftKey, record_json::listToJson(left));
    saved.set(rightKey, record_json::listToJson(right));
    saved.set(routeKey, rawValue(route));
    return saved;
}

template <typename Section>
StereoLanesState<Section> StereoLanesState<Section>::fromJson(const platform::JsonReader& reader) {
    StereoLanesState state;
    state.left = record_json::readList<PedalState>(reader, leftKey);
    state.right = record_json::readList<PedalState>(reader, rightKey);
    state.route = record_json::readRawValue<StereoRoute>(reader, routeKey, stereoRouteFromRawValue, "a stereo route");
    return state;
}

// The member templates are defined in this source file, so other sources link against these two
// instantiations. Another section type needs a line here and a matching extern one in the header.
template struct StereoLanesState<StereoSplitSection>;
template struct StereoLanesState<StereoUnzipSection>;

}  // namespace fuzzmoor
