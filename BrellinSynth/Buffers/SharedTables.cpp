/*
 * Allocates the three mono tables, then fills them inside the constructor, before a caller can
 * obtain one, because the fills take no lock.
 */
#include "BrellinSynth/Buffers/SharedTables.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"

namespace brellin {

SharedTables::SharedTables()
    : _sineTable(std::make_shared<BrellinBuffer>(tableSize, 1)),
      _hanningTable(std::make_shared<BrellinBuffer>(tableSize, 1)),
      _triangleTable(std::make_shared<BrellinBuffer>(tableSize, 1)) {
    _sineTable->fillSine();
    _hanningTable->fillHanning();
    _triangleTable->fillTriangle();
}

SharedTables::~SharedTables() = default;

}  // namespace brellin
