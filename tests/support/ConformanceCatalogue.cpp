#include "tests/support/ConformanceCatalogue.h"

namespace fuzzmoor::test {

std::vector<ConformanceRow>& conformanceCatalogue() {
    static std::vector<ConformanceRow> rows;  // filled by static registrars before main
    return rows;
}

ConformanceRowRegistrar::ConformanceRowRegistrar(ConformanceRow row) {
    conformanceCatalogue().push_back(std::move(row));
}

}  // namespace fuzzmoor::test
