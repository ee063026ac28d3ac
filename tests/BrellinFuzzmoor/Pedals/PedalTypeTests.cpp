/*
 * Pins the value semantics of pedal types and lanes: a type is nothing but its exact text, and a
 * lane nothing but its case and region. The constants are checked against the separate table of
 * literals, while equality and hashing are checked on values built on the spot.
 */
#include "BrellinFuzzmoor/Pedals/PedalLane.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "tests/BrellinFuzzmoor/Pedals/PedalTypeTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <unordered_set>

namespace fuzzmoor {
namespace {

TEST(PedalType, EveryConstantHoldsItsKindsTextExactly) {
    std::set<std::string> distinct;
    for (const auto& [constant, rawValue] : test::allPedalTypes) {
        EXPECT_EQ(constant->rawValue(), rawValue);
        // Collects the constant's own text, not the table's, so two constants sharing one text
        // leave 77 entries against 78 rows.
        distinct.insert(constant->rawValue());
    }
    EXPECT_EQ(distinct.size(), test::allPedalTypes.size()) << "two constants share a text";
    EXPECT_EQ(PedalType::fullertonPrinceton.rawValue(), "Fullerton Ivy League");
    EXPECT_EQ(PedalType::neuralAmp.rawValue(), test::unregisteredPedalType);
}

TEST(PedalType, AcceptsAnyTextAndComparesAndHashesByTheExactText) {
    const std::hash<PedalType> hash;
    // Case, a trailing space, the empty text and an unknown kind must all survive construction
    // untouched.
    for (const std::string text : {"Overdrive", "overdrive", "Overdrive ", "", "Neural Amp", "No Such Kind"}) {
        SCOPED_TRACE(text);
        const PedalType a(text);
        const PedalType b(text);
        EXPECT_EQ(a.rawValue(), text);
        EXPECT_EQ(a, b);
        EXPECT_EQ(hash(a), hash(b));
    }
    EXPECT_EQ(PedalType("Overdrive"), PedalType::overdrive);
    EXPECT_NE(PedalType("overdrive"), PedalType::overdrive);
    EXPECT_NE(PedalType("Overdrive "), PedalType::overdrive);
    EXPECT_NE(PedalType(""), PedalType::overdrive);

    // The first two elements are equal and collapse into one, while the lower-case text stays
    // apart, hence a size of 2.
    const std::unordered_set<PedalType> set{PedalType::overdrive, PedalType("Overdrive"), PedalType("overdrive")};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.contains(PedalType("Overdrive")));
}

TEST(PedalLane, EqualOnlyInCaseAndRegion) {
    struct Row {
        PedalLane a;
        PedalLane b;
        bool equal;
    };
    // Each unequal left or right pair differs in one respect only, so a comparison that ignored
    // case or region would fail a row.
    const Row rows[] = {
        {PedalLane::left(2), PedalLane::left(2), true},
        {PedalLane::left(2), PedalLane::right(2), false},
        {PedalLane::left(2), PedalLane::left(3), false},
        {PedalLane::right(2), PedalLane::right(2), true},
        {PedalLane::right(2), PedalLane::right(3), false},
        {PedalLane::main(), PedalLane::main(), true},
        {PedalLane::main(), PedalLane::left(0), false},
        {PedalLane::main(), PedalLane::right(0), false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.a == row.b, row.equal) << static_cast<int>(row.a.kind()) << "/" << row.a.region() << " vs "
                                            << static_cast<int>(row.b.kind()) << "/" << row.b.region();
        // Swapped operands must give the same answer.
        EXPECT_EQ(row.b == row.a, row.equal);
    }
}

}  // namespace
}  // namespace fuzzmoor
