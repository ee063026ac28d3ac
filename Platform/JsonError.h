#pragma once
// The one error every JSON read or write reports: what went wrong, where in the
// record (a path such as `boards[1].pedals[0].mix`) and, for text that does not
// parse, where in the text.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

/// A place in JSON text. Line and column count from 1; the column counts bytes.
struct JsonTextPosition {
    std::size_t byteOffset = 0;
    std::size_t line = 1;
    std::size_t column = 1;

    friend bool operator==(const JsonTextPosition&, const JsonTextPosition&) = default;
};

class JsonError : public std::runtime_error {
public:
    enum class Kind {
        malformed,          ///< the text is not JSON
        tooLarge,           ///< the text is longer than the limit
        tooDeep,            ///< arrays and objects nest deeper than the limit
        duplicateMember,    ///< an object names the same member twice
        missingMember,      ///< a required member is absent
        wrongType,          ///< e.g. a string where a number is expected
        fractionInInteger,  ///< e.g. 0.5 where an integer is expected
        outOfRange,         ///< e.g. 256 for a byte
        invalidValue,       ///< the right type but not an acceptable value (a bad UUID...)
        notFinite,          ///< NaN or an infinity offered for writing
        invalidText,        ///< a string or key that is not valid UTF-8, offered for writing
    };

    /// `path` is the member's path (empty for the whole document); `detail`
    /// says what was found or expected.
    JsonError(Kind kind, std::string path, std::string detail,
              std::optional<JsonTextPosition> position = std::nullopt);

    Kind kind() const { return _kind; }
    const std::string& path() const { return _path; }
    const std::string& detail() const { return _detail; }
    const std::optional<JsonTextPosition>& position() const { return _position; }

private:
    Kind _kind;
    std::string _path;
    std::string _detail;
    std::optional<JsonTextPosition> _position;
};

std::string_view toString(JsonError::Kind kind);

}  // namespace platform
