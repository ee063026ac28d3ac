#include "BrellinFuzzmoorUI/Faces/FaceContent.h"

#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/Resonator/KarplusResonatorPedal.h"

#include <array>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace fuzzmoor::ui {

namespace {

// The kinds with a content of their own, each by its exact class.
const std::array<std::pair<std::type_index, FaceContent>, 2> ownContents{{
    {typeid(LooperPedal), FaceContent::looper},
    {typeid(KarplusResonatorPedal), FaceContent::resonator},
}};

}  // namespace

FaceContent faceContentOf(const Pedal& pedal) {
    const std::type_index kind(typeid(pedal));
    for (const auto& [type, content] : ownContents)
        if (type == kind) return content;
    return FaceContent::general;
}

}  // namespace fuzzmoor::ui
