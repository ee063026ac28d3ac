#pragma once
// Numbers in MusicXML text, read exactly as written in the C locale whatever
// locale the process runs in (the application's toolkit changes it).
#include <cstdint>
#include <optional>
#include <string_view>

namespace brellin::musicxml {

/// The whole text as a decimal integer with one optional leading sign:
/// "+3", "-2", "12". Absent for anything else: "", " 3", "3.0", "1,2",
/// "3+2", values beyond 64 bits.
std::optional<std::int64_t> parseInteger(std::string_view text) noexcept;

/// The whole text as a finite decimal number with one optional leading sign:
/// "0.5", "+96.5", "1e2". Absent for anything else: hexadecimal, "inf",
/// "nan", "1e309", "0,5".
std::optional<double> parseNumber(std::string_view text) noexcept;

}  // namespace brellin::musicxml
