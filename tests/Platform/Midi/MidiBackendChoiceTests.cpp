/*
 * Checks how a MIDI backend is picked from a list of candidates, and what the standard list holds.
 * A table of cases drives the chooser with two fake services whose callbacks record who was probed
 * and who was made, so a case can check the winner and also that probing stopped in time. The log
 * is captured to pin the one warning. The second test uses the real candidates and checks their
 * names and order.
 */
#include "Platform/Midi/MidiBackendChoice.h"
#include "Platform/Midi/JackMidiBackend.h"
#include "Platform/Midi/NoMidiBackend.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using platform::MidiBackendCandidate;

// Two stand-in services whose probes and makers leave a trace: which were
// asked whether they are usable, and which was made.
struct Services {
    bool alsaUsable = false;
    bool jackUsable = false;
    std::vector<std::string> probed;
    std::string made;

    std::vector<MidiBackendCandidate> candidates() {
        // The flag is taken and captured by reference, so a probe reads the member of this
        // Services when it runs. The callbacks also hold this, so the object must outlive the list
        // it returns.
        const auto candidate = [this](std::string name, const bool& usable) {
            return MidiBackendCandidate{name,
                                        [this, name, &usable] {
                                            probed.push_back(name);
                                            // An empty answer means usable; otherwise the text is
                                            // the reason, which the no-MIDI case expects joined as
                                            // "no alsa here and no jack here".
                                            return usable ? std::string() : "no " + name + " here";
                                        },
                                        [this, name]() -> std::shared_ptr<platform::MidiBackend> {
                                            made = name;
                                            // Both fakes return the same backend type, so the made
                                            // member is what tells them apart.
                                            return std::make_shared<platform::NoMidiBackend>(-EIO);
                                        }};
        };
        return {candidate("alsa", alsaUsable), candidate("jack", jackUsable)};
    }
};

TEST(MidiBackendChoiceTest, ChoosesInOrderUnlessForced) {
    struct Case {
        std::string name;
        bool alsaUsable;
        bool jackUsable;
        std::optional<std::string> forced;
        std::string made;  // empty: the no-MIDI backend
        std::vector<std::string> probed;
        bool warns = false;
        std::string noneReason = {};
    };
    const std::vector<Case> cases = {
        {"the sequencer first", true, true, std::nullopt, "alsa", {"alsa"}},
        {"then a JACK server", false, true, std::nullopt, "jack", {"alsa", "jack"}},
        {"else no MIDI, saying why", false, false, std::nullopt, "", {"alsa", "jack"}, false,
         "no alsa here and no jack here"},
        {"forced ALSA without probing", false, true, "alsa", "alsa", {}},
        {"forced JACK without probing", true, false, "jack", "jack", {}},
        {"forced none", true, true, "none", "", {}, false, "FUZZMOOR_MIDI_BACKEND is \"none\""},
        {"an unknown name is reported and ignored", false, true, "coremidi", "jack", {"alsa", "jack"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so traces from one case can't leak into the next.
        Services services{c.alsaUsable, c.jackUsable, {}, {}};
        LogCapture log;
        const auto backend = platform::chooseMidiBackend(services.candidates(), c.forced);
        ASSERT_TRUE(backend);
        EXPECT_EQ(services.made, c.made);
        if (c.made.empty()) {
            EXPECT_EQ(backend->name(), "none");
            EXPECT_EQ(backend->clientFailureReason(-ENODEV), c.noneReason);
        }
        EXPECT_EQ(services.probed, c.probed);
        // The text quotes coremidi, so a new case that warns must force that same name.
        const std::vector<std::string> expectedLog = {
            "[Brellin] Warning: FUZZMOOR_MIDI_BACKEND names no MIDI backend (\"coremidi\"); the valid names are "
            "alsa, jack and none; choosing one"};
        // An exact comparison: cases without a warning must log nothing at all.
        EXPECT_EQ(log.lines(), c.warns ? expectedLog : std::vector<std::string>{});
    }
}

TEST(MidiBackendChoiceTest, StandardOrderIsTheSequencerThenJack) {
    const auto candidates = platform::standardMidiBackendCandidates();
    // Stops here on a wrong size, because the lines below index both entries.
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].name, "alsa");
    EXPECT_EQ(candidates[1].name, "jack");
    EXPECT_EQ(candidates[0].make()->name(), "alsa");
    EXPECT_EQ(candidates[1].make()->name(), "jack");
    EXPECT_EQ(platform::midiBackendNames(), (std::vector<std::string>{"alsa", "jack", "none"}));
    // A server nobody runs does not answer, and asking starts none.
    EXPECT_FALSE(platform::JackMidiBackend::serverAnswers("fuzzmoor-no-such-midi-server"));
}

}  // namespace
}  // namespace fuzzmoor::test
