/*
 * Asks for a name through the presenter and routes the answer to the request it belongs to. set()
 * stores the request and opens a prompt tagged with its id; when that prompt reports back,
 * answered() compares the id with the stored one, empties the slot and passes the trimmed name on.
 * Both sides meet only in _current, so a late answer to a cleared or replaced request finds no
 * match and is dropped.
 */
#include "BrellinFuzzmoorUI/Library/RigNamePrompt.h"

#include "BrellinUI/Foundation/Presenter.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <utility>

namespace fuzzmoor::ui {

std::optional<std::string> trimmedRigName(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    // White_Space covers the line breaks too; a malformed byte is no space
    // and ends the trimming.
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c = 0;
        // Steps back over a whole code point and not past start: for "Amp" followed by U+00A0, end
        // drops from 5 to 3, both bytes of the no-break space at once.
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    if (end == start) return std::nullopt;
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

RigNamePromptHost::RigNamePromptHost(brellin::ui::Presenter& presenter) : _presenter(presenter) {}

RigNamePromptHost::~RigNamePromptHost() = default;

void RigNamePromptHost::set(RigNamePrompt prompt) {
    const bool sameRequest = _current && _current->id == prompt.id;
    _current = std::move(prompt);
    // The open prompt looks up _current only when it is answered, so the new callback takes effect
    // without a second prompt.
    if (sameRequest) return;
    _presenter.promptForName({
        .title = _current->title,
        .text = {},
        .initialName = _current->initialText,
        .acceptTitle = _current->confirmLabel,
        .cancelTitle = std::string(cancelTitle),
        .fieldLabel = std::string(fieldLabel),
        .done = [this, alive = std::weak_ptr<int>(_lifetime), id = _current->id](std::optional<std::string> typed) {
            if (alive.lock()) answered(id, std::move(typed));
        },
    });
}

void RigNamePromptHost::clear() { _current.reset(); }

void RigNamePromptHost::answered(const platform::Uuid& id, std::optional<std::string> typed) {
    // A prompt whose request was withdrawn or replaced answers nobody.
    if (!_current || _current->id != id) return;
    // The request is gone before the callback runs, so a callback may raise
    // the next prompt.
    std::function<void(std::string)> commit = std::move(_current->onCommit);
    _current.reset();
    // The callback is already a local, so a handler that calls set() or clear() here cannot
    // destroy it.
    if (_onClosed) _onClosed(id);
    if (!typed) return;
    if (std::optional<std::string> name = trimmedRigName(*typed); name && commit) commit(std::move(*name));
}

}  // namespace fuzzmoor::ui
