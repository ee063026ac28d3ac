// The parse state fed directly, as the XML adapter feeds it: it stops the
// read at its own errors, keeps the first one, and tolerates events the
// adapter would never send.
#include "BrellinSynth/MusicXML/MusicXMLParseState.h"
#include "BrellinSynth/MusicXML/MusicXMLReader.h"

#include <gtest/gtest.h>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

MusicXMLError makeScoreFailure(const MusicXMLParseState& state) {
    try {
        state.makeScore();
    } catch (const MusicXMLError& error) {
        return error;
    }
    ADD_FAILURE() << "a score was made";
    return MusicXMLError::xmlParseFailed("none");
}

TEST(MusicXMLParseStateTest, StopsAtItsOwnErrorsAndKeepsTheFirst) {
    MusicXMLParseState opus;
    EXPECT_FALSE(opus.start("opus", {}));
    EXPECT_FALSE(opus.end("opus"));
    EXPECT_EQ(makeScoreFailure(opus), MusicXMLError::unsupportedRoot("opus"));

    // Text is counted across the pieces of one run, and the run ends at
    // every element boundary.
    MusicXMLParseState text;
    ASSERT_TRUE(text.start("score-partwise", {}));
    const std::string half(musicxml::maxElementTextBytes / 2, 'a');
    EXPECT_TRUE(text.characters(half));
    EXPECT_TRUE(text.start("part-list", {}));
    EXPECT_TRUE(text.characters(half));
    EXPECT_TRUE(text.characters(half));
    EXPECT_FALSE(text.characters("a"));
    EXPECT_FALSE(text.start("score-timewise", {}));
    EXPECT_EQ(makeScoreFailure(text), MusicXMLError::xmlParseFailed("an element's text is longer than 1 MiB"));
}

TEST(MusicXMLParseStateTest, ToleratesEventsOutOfPlace) {
    MusicXMLParseState state;
    // Ends with nothing open, and elements outside any part, change nothing.
    EXPECT_TRUE(state.end("note"));
    ASSERT_TRUE(state.start("score-partwise", {}));
    for (const char* name : {"note", "backup", "forward", "direction", "barline", "measure"}) {
        EXPECT_TRUE(state.start(name, {}));
        EXPECT_TRUE(state.characters("4"));
        EXPECT_TRUE(state.end(name));
    }
    EXPECT_TRUE(state.end("score-partwise"));
    EXPECT_TRUE(state.elementStack.empty());
    const Score score = state.makeScore();
    EXPECT_TRUE(score.parts.empty());
    EXPECT_EQ(score.meterMap.anacrusis(), Fraction::zero);
}

}  // namespace
}  // namespace fuzzmoor::test
