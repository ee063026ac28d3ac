/*
 * Checks a set of modifier flags held in one signed integer, where the set operations are plain
 * bit operations on the raw value. Constants and flag lists come first, then tables drive the
 * binary operations, their in-place forms, and the insert, remove and update calls with what they
 * report. The last test ties equality and hashing to the raw value, however a set was made. Bits
 * that belong to no named flag must come through unchanged, which is why 8, the sign bit and -1
 * appear among the rows.
 */
#include "BrellinFuzzmoor/State/KeyModifiers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_set>
#include <vector>

namespace fuzzmoor::test {
namespace {

using Raw = KeyModifiers::RawValue;
// Only the sign bit is set in this value, so it is negative and yet not an empty set.
constexpr Raw lowest = std::numeric_limits<Raw>::min();

}  // namespace

// Each named flag is one bit, and a list is their OR, so shift with option gives 1 | 4 = 5.
TEST(KeyModifiersTest, FlagsAndFlagListsAreTheOrOfTheirBits) {
    EXPECT_EQ(KeyModifiers::shift.rawValue(), 1);
    EXPECT_EQ(KeyModifiers::control.rawValue(), 2);
    EXPECT_EQ(KeyModifiers::option.rawValue(), 4);
    EXPECT_EQ((KeyModifiers{KeyModifiers::shift, KeyModifiers::option}).rawValue(), 5);
    // Shift is listed twice and still counts once: 8 | 1 | 1 is 9, where adding would give 10.
    EXPECT_EQ((KeyModifiers{KeyModifiers(8), KeyModifiers::shift, KeyModifiers::shift}).rawValue(), 9);
    EXPECT_EQ(KeyModifiers{}.rawValue(), 0);
    EXPECT_TRUE(KeyModifiers{}.isEmpty());
    EXPECT_FALSE(KeyModifiers(8).isEmpty());
    // Emptiness means equal to zero. A test for values above zero would wrongly call this negative
    // set empty.
    EXPECT_FALSE(KeyModifiers(lowest).isEmpty());
}

// Every binary operation on the raw values, with bits no flag names (8, the
// sign bit, all bits) carried through as they are.
TEST(KeyModifiersTest, SetOperationsWorkBitwiseOnTheRawValues) {
    struct Row {
        Raw a, b;
        Raw unionAB, intersectionAB, symmetricDifferenceAB, aSubtractingB;
        bool aContainsB, aSubsetOfB, aSupersetOfB, disjoint;
    };
    // Worked for 9 and 10: the union is 11, the shared bit 8, the symmetric difference 3, and
    // subtracting leaves 1. The empty set is contained in every row's set and is disjoint even
    // from itself, as the first row shows. With -1, subtracting 7 clears the low three bits and
    // gives -8.
    const std::vector<Row> rows{
        {0, 0, 0, 0, 0, 0, true, true, true, true},
        {1, 0, 1, 0, 1, 1, true, false, true, true},
        {0, 1, 1, 0, 1, 0, false, true, false, true},
        {5, 1, 5, 1, 4, 4, true, false, true, false},
        {1, 5, 5, 1, 4, 0, false, true, false, false},
        {1, 2, 3, 0, 3, 1, false, false, false, true},
        {9, 10, 11, 8, 3, 1, false, false, false, false},
        {12, 3, 15, 0, 15, 12, false, false, false, true},
        {8, 8, 8, 8, 0, 0, true, true, true, false},
        {-1, 7, -1, 7, -8, -8, true, false, true, false},
        {lowest, lowest | 1, lowest | 1, lowest, 1, 0, false, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.a << " with " << row.b);
        const KeyModifiers a(row.a), b(row.b);
        EXPECT_EQ(a.unionWith(b).rawValue(), row.unionAB);
        EXPECT_EQ(a.intersection(b).rawValue(), row.intersectionAB);
        EXPECT_EQ(a.symmetricDifference(b).rawValue(), row.symmetricDifferenceAB);
        EXPECT_EQ(a.subtracting(b).rawValue(), row.aSubtractingB);
        EXPECT_EQ(a.contains(b), row.aContainsB);
        EXPECT_EQ(a.isSubset(b), row.aSubsetOfB);
        EXPECT_EQ(a.isSuperset(b), row.aSupersetOfB);
        EXPECT_EQ(a.isDisjoint(b), row.disjoint);
        // Being disjoint doesn't depend on the order of the two sets, so the same expectation
        // holds the other way round.
        EXPECT_EQ(b.isDisjoint(a), row.disjoint);

        // The in-place forms end where the new sets do.
        KeyModifiers changed = a;
        // The in-place calls overwrite their set, so changed is put back to a before each of them.
        changed.formUnion(b);
        EXPECT_EQ(changed.rawValue(), row.unionAB);
        changed = a;
        changed.formIntersection(b);
        EXPECT_EQ(changed.rawValue(), row.intersectionAB);
        changed = a;
        changed.formSymmetricDifference(b);
        EXPECT_EQ(changed.rawValue(), row.symmetricDifferenceAB);
        changed = a;
        changed.subtract(b);
        EXPECT_EQ(changed.rawValue(), row.aSubtractingB);
    }
}

// The reports differ by call: insert returns a flag and a member, while remove and update return
// the bits that were already there, or nothing when there were none.
TEST(KeyModifiersTest, InsertRemoveAndUpdateReportWhatWasThere) {
    enum class Op { insert, remove, update };
    struct Row {
        Op op;
        Raw start, member;
        Raw after;
        std::optional<Raw> reported;  ///< remove/update: the bits reported; insert: memberAfterInsert
        bool inserted;                ///< insert only
    };
    // Inserting 5 into 1 counts as inserted because one of its bits was missing, while inserting 0
    // never is. Removing 3 from 5 reports only the shared bit 1 and leaves 4. Updating 12 with 3
    // shares no bit, so it reports nothing, yet the set becomes 15.
    const std::vector<Row> rows{
        {Op::insert, 1, 1, 1, 1, false},
        {Op::insert, 1, 5, 5, 5, true},
        {Op::insert, 5, 1, 5, 1, false},
        {Op::insert, 0, 8, 8, 8, true},
        {Op::insert, 7, 0, 7, 0, false},
        {Op::remove, 5, 1, 4, 1, false},
        {Op::remove, 5, 3, 4, 1, false},
        {Op::remove, 4, 1, 4, std::nullopt, false},
        {Op::remove, 9, 8, 1, 8, false},
        {Op::update, 1, 5, 5, 1, false},
        {Op::update, 0, 2, 2, std::nullopt, false},
        {Op::update, 8, 8, 8, 8, false},
        {Op::update, 12, 3, 15, std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(row.op) << ": " << row.start << " with " << row.member);
        KeyModifiers set(row.start);
        const KeyModifiers member(row.member);
        switch (row.op) {
            case Op::insert: {
                const KeyModifiersInsertion result = set.insert(member);
                EXPECT_EQ(result.inserted, row.inserted);
                // Reads the optional without a check, so each insert row must give a reported
                // value.
                EXPECT_EQ(result.memberAfterInsert, KeyModifiers(*row.reported));
                break;
            }
            case Op::remove:
            case Op::update: {
                const std::optional<KeyModifiers> reported =
                    row.op == Op::remove ? set.remove(member) : set.update(member);
                // Fatal on a mismatch, because the lines below read both optionals once one of
                // them is known to be set.
                ASSERT_EQ(reported.has_value(), row.reported.has_value());
                if (reported) {
                    EXPECT_EQ(reported->rawValue(), *row.reported);
                }
                break;
            }
        }
        EXPECT_EQ(set.rawValue(), row.after);
    }
}

// Three ways to reach 5, by list, by raw value and by union, must give equal sets with equal
// hashes.
TEST(KeyModifiersTest, EqualRawValuesAreEqualAndHashAlike) {
    const KeyModifiers listed{KeyModifiers::shift, KeyModifiers::option};
    const KeyModifiers raw(5);
    const KeyModifiers built = KeyModifiers::shift.unionWith(KeyModifiers::option);
    EXPECT_EQ(listed, raw);
    EXPECT_EQ(built, raw);
    const std::hash<KeyModifiers> hash;
    EXPECT_EQ(hash(listed), hash(raw));
    EXPECT_EQ(hash(built), hash(raw));

    // Six entries but three distinct values: 5 three times, 8 once and 0 twice.
    std::unordered_set<KeyModifiers> sets{listed, raw, built, KeyModifiers(8), KeyModifiers(), KeyModifiers(0)};
    EXPECT_EQ(sets.size(), 3u);
    EXPECT_NE(KeyModifiers(8), KeyModifiers());
    EXPECT_NE(KeyModifiers(lowest), KeyModifiers());
}

}  // namespace fuzzmoor::test
