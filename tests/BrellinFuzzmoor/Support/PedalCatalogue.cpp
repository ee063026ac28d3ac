#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"

#include <utility>

namespace fuzzmoor::test {

std::vector<PedalRow>& pedalCatalogue() {
    static std::vector<PedalRow> rows;  // filled by static registrars before main
    return rows;
}

PedalRowRegistrar::PedalRowRegistrar(PedalRow row) { pedalCatalogue().push_back(std::move(row)); }

}  // namespace fuzzmoor::test
