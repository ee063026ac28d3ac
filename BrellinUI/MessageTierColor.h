#pragma once
// The colour of a message tier, shared by the banner and the log: info
// blue, warning orange, error red.
#include "BrellinSynth/Messaging/BrellinMessage.h"
#include "BrellinUI/Foundation/KitColors.h"

#include <QColor>

namespace brellin::ui {

inline QColor tierColor(BrellinMessageTier tier) {
    switch (tier) {
    case BrellinMessageTier::info: return KitColors::blue();
    case BrellinMessageTier::warning: return KitColors::orange();
    case BrellinMessageTier::error: return KitColors::red();
    }
    return KitColors::blue();
}

}  // namespace brellin::ui
