#pragma once
// The JSON types by name only, for headers that declare a saved form's writer
// and reader and leave the JSON code to their source files.

namespace platform {
class JsonReader;
class JsonValue;
}  // namespace platform
