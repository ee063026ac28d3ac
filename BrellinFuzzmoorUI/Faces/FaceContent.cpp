#include "BrellinFuzzmoorUI/Faces/FaceContent.h"

#include "BrellinFuzzmoor/Pedals/Pedal.h"

#include <array>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace fuzzmoor::ui {

namespace {

// The kinds with a content of their own, each by its exact class. The
// four-track looper and the resonator take their rows here together with
// their faces; until then every kind wears the general face.
const std::array<std::pair<std::type_index, FaceContent>, 0> ownContents{};

}  // namespace

FaceContent faceContentOf(const Pedal& pedal) {
    const std::type_index kind(typeid(pedal));
    for (const auto& [type, content] : ownContents)
        if (type == kind) return content;
    return FaceContent::general;
}

}  // namespace fuzzmoor::ui
