// Note values: the exact type-and-dots lookup and the split of a length into
// tied notated values.
#include "BrellinSynth/Score/Values/NotatedValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Looks up single note types with dots for a duration, and splits longer or odd lengths into a run
// of tied values. The lookup wants an exact match and otherwise gives nothing, whereas the split
// always yields pieces in the cases shown, even for zero or negative lengths. Both are checked
// with literal rows, and the table of types is then used to recompute the pieces for a whole range
// of lengths.
TEST(NotatedValueTest, LooksUpTypesAndDotsExactly) {
    struct Case {
        NoteDuration duration;
        std::optional<NotatedType> type;
    };
    const auto f = [](std::int64_t n, std::int64_t d = 1) { return NoteDuration::fraction(Fraction(n, d)); };
    const Case cases[] = {
        {f(3, 4), NotatedType{"eighth", 1}},
        {f(7, 4), NotatedType{"quarter", 2}},
        {f(5, 4), std::nullopt},
        {f(14), NotatedType{"breve", 2}},
        {f(8), NotatedType{"breve", 0}},
        {f(1, 16), NotatedType{"64th", 0}},
        {f(7, 64), NotatedType{"64th", 2}},
        {f(1, 32), std::nullopt},
        {f(0), std::nullopt},
        {NoteDuration::beats(0.75), NotatedType{"eighth", 1}},
        {NoteDuration::beats(0.3333), std::nullopt},  // 341/1024
        {NoteDuration::beats(3.0000001), NotatedType{"half", 1}},
        {NoteDuration::beats(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {NoteDuration::beats(1e300), std::nullopt},
        {NoteDuration::beats(-9.007199254740992e15), std::nullopt},  // -2^63 on the grid
    };
    // One dot multiplies a type by 3/2 and two by 7/4, so 7/64 is a 64th, 1/16, with two dots.
    // Beats are first rounded to 1/1024: 3.0000001 becomes 3 and matches, while 0.3333 becomes
    // 341/1024 and does not.
    for (const Case& c : cases) EXPECT_EQ(musicXMLNoteType(c.duration), c.type) << c.duration;

    const auto& table = musicXMLNoteTypes();
    ASSERT_EQ(table.size(), 8u);
    EXPECT_EQ(table.front().length, Fraction(8));
    EXPECT_EQ(table.front().typeName, "breve");
    EXPECT_EQ(table.back().length, Fraction(1, 16));
    EXPECT_EQ(table.back().typeName, "64th");
}

TEST(NotatedValueTest, SplitsLengthsIntoTiedValues) {
    using Pieces = std::vector<NotatedValue>;
    struct Case {
        Fraction length;
        Pieces pieces;
    };
    const Case cases[] = {
        {Fraction(0), {{Fraction(0), "quarter", 0}}},
        {Fraction(-3, 4), {{Fraction(-3, 4), "quarter", 0}}},
        {Fraction(1, 32), {{Fraction(1, 32), "64th", 0}}},
        {Fraction(5, 4), {{Fraction(1), "quarter", 0}, {Fraction(1, 4), "16th", 0}}},
        {Fraction(15, 4), {{Fraction(7, 2), "half", 2}, {Fraction(1, 4), "16th", 0}}},
        {Fraction(17, 16), {{Fraction(1), "quarter", 0}, {Fraction(1, 16), "64th", 0}}},
        {Fraction(1, 3), {{Fraction(1, 4), "16th", 0}, {Fraction(1, 16), "64th", 0}, {Fraction(1, 48), "64th", 0}}},
        {Fraction(26), {{Fraction(14), "breve", 2}, {Fraction(12), "breve", 1}}},
    };
    // The longest fitting value is taken first: 15/4 gives 7/2, then 1/4. A rest below 1/16 stays
    // as a 64th with its true length, as 1/3 - 1/4 - 1/16 = 1/48 shows. Zero and negative lengths
    // come back unchanged as one quarter.
    for (const Case& c : cases) EXPECT_EQ(tiedNoteValues(c.length), c.pieces) << c.length;
}

TEST(NotatedValueTest, KeepsItsCapOfSixtyFourPieces) {
    const std::vector<NotatedValue> pieces = tiedNoteValues(Fraction(1000));
    // Without the cap, 1000 would take 71 pieces of 14 and a remainder.
    ASSERT_EQ(pieces.size(), 64u);
    for (const NotatedValue& piece : pieces) EXPECT_EQ(piece, (NotatedValue{Fraction(14), "breve", 2}));
    // 64 × 14 = 896: the remaining 104 is dropped.
}

TEST(NotatedValueTest, PiecesAreTheirTypesTimesTheirDotsAndSumToTheLength) {
    // Indexed by the number of dots, so a piece may carry at most two.
    const Fraction dotFactor[] = {Fraction(1), Fraction(3, 2), Fraction(7, 4)};
    // Multiples of 1/16 can be split with no remainder below a 64th, so each piece's length must
    // equal its type and dots exactly.
    for (std::int64_t n = 1; n <= 256; ++n) {
        const Fraction length(n, 16);
        SCOPED_TRACE(length.description());
        Fraction sum;
        for (const NotatedValue& piece : tiedNoteValues(length)) {
            // Stays zero when no row has the piece's name, which makes the assertion below fail.
            Fraction typeLength;
            for (const NoteTypeRow& row : musicXMLNoteTypes())
                if (row.typeName == piece.typeName) typeLength = row.length;
            ASSERT_EQ(typeLength * dotFactor[piece.dots], piece.length) << piece.typeName << " " << piece.dots;
            sum += piece.length;
        }
        EXPECT_EQ(sum, length);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
