#pragma once
// Why a voice pool could not be made (a failed add reaches the caller as the
// add's own EngineAddError instead).
#include <stdexcept>

namespace brellin {

class VoicePoolError : public std::runtime_error {
public:
    enum class Kind { invalidVoiceCount };

    /// A pool needs at least one voice.
    static VoicePoolError invalidVoiceCount(int count);

    Kind kind() const { return _kind; }
    /// invalidVoiceCount: the count asked for.
    int count() const { return _count; }

private:
    VoicePoolError(Kind kind, const char* text) : std::runtime_error(text), _kind(kind) {}

    Kind _kind;
    int _count = 0;
};

}  // namespace brellin
