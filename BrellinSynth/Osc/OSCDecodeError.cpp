/*
 * Turns a decode error's kind into text; only unknownTypeTag uses the tag, which is quoted and
 * escaped.
 */
#include "BrellinSynth/Osc/OSCDecodeError.h"

#include <cstdio>

namespace brellin {

std::string OSCDecodeError::describe(Kind kind, char32_t typeTag) {
    switch (kind) {
    case Kind::insufficientData: return "insufficientData";
    case Kind::invalidString: return "invalidString";
    case Kind::invalidBundle: return "invalidBundle";
    case Kind::unknownTypeTag: break;
    }
    std::string text = "unknownTypeTag(\"";
    if (typeTag >= 0x20 && typeTag < 0x7F) {
        if (typeTag == U'"' || typeTag == U'\\') text += '\\';
        text += static_cast<char>(typeTag);
    } else {
        char escape[16];
        std::snprintf(escape, sizeof escape, "\\u{%X}", static_cast<unsigned>(typeTag));
        text += escape;
    }
    return text + "\")";
}

}  // namespace brellin
