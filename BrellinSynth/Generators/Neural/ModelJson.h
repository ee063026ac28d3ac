#pragma once
// What the model record's decoder and the capture-file importer share: arrays
// of numbers read in one pass over the parsed document, with the strict
// reader's own errors for anything that is not a number. A capture holds tens
// of thousands of weights; a reader per element would cost more than the parse.
#include "Platform/JsonReader.h"

#include <span>
#include <vector>

namespace brellin::model_json {

/// The numbers of the array under `reader`, each read as
/// JsonReader::readDouble reads one (integers converted). Parsed text never
/// holds a non-finite number (the parser refuses 1e999), but a document built
/// in memory may: it comes back as it is, for the caller's own check. Throws
/// the reader's own error at the array's path when it is no array, or at the
/// element's path for an element that is no number.
std::vector<double> readNumbers(const platform::JsonReader& reader);

/// Whether every value is finite.
bool allFinite(std::span<const double> values);

}  // namespace brellin::model_json
