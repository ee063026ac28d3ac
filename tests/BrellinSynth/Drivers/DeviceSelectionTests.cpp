// The device decision list, against a scripted directory: which device the
// stream opens on, when the two defaults become a duplex pair, and which
// errors come out of the queries.
#include "tests/BrellinSynth/Drivers/DeviceDriverRig.h"
#include "tests/support/LogCapture.h"

#include "Platform/Uuid.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using platform::ScriptedAudioDeviceDirectory;
using Device = ScriptedAudioDeviceDirectory::Device;
using Script = ScriptedAudioDeviceDirectory::Script;

// The underlying type is the id type itself, so these names pass straight into scripts and
// expectations. Numbering starts at 1, which keeps 0 free as the "no device" default in
// DecisionCase.
enum : platform::AudioDeviceId { interface = 1, microphone = 2, headphones = 3, builtIn = 4 };

// The uid is built from the name, so "Headphones" becomes "alsa:Headphones"; the pair test below
// compares against exactly that text.
Device device(platform::AudioDeviceId id, const char* name, std::uint32_t inputs, std::uint32_t outputs,
              bool isBuiltIn = false) {
    Device d;
    d.id = id;
    d.name = name;
    d.inputChannels = inputs;
    d.outputChannels = outputs;
    d.isBuiltIn = isBuiltIn;
    d.uid = std::string("alsa:") + name;
    return d;
}

// Channel counts decide the cases: the interface has both sides, the microphone only an input, the
// headphones only outputs. The defaults are ids, and need not name a device with both sides.
Script studio(platform::AudioDeviceId defaultInput, platform::AudioDeviceId defaultOutput, bool withBuiltIn) {
    Script script;
    script.devices = {device(interface, "Interface", 2, 2), device(microphone, "Microphone", 1, 0),
                      device(headphones, "Headphones", 0, 2)};
    // Appended last, so the first three devices keep their positions whether or not it is present;
    // a case below reaches the microphone as devices[1].
    if (withBuiltIn) script.devices.push_back(device(builtIn, "Built-in", 1, 2, true));
    script.defaultInput = defaultInput;
    script.defaultOutput = defaultOutput;
    return script;
}

// One row of the table. With `error` set, the start has to throw and `output` and `input` are not
// compared; `pair` and `asksDefaultInput` are checked either way. Rows use designated
// initializers, so they must name the fields in the order declared here.
struct DecisionCase {
    const char* name = "";
    Script script = {};
    int inputs = 1;
    /// The devices the stream opened on.
    platform::AudioDeviceId output = 0;
    platform::AudioDeviceId input = 0;
    // True when the stream needs two devices joined: the driver's aggregate id is then non-zero
    // while running.
    bool pair = false;
    std::optional<CoreAudioError> error = std::nullopt;
    // Whether the directory must have been asked for its default input at least once, even if the
    // start then failed.
    bool asksDefaultInput = true;
};

std::vector<DecisionCase> decisionCases() {
    std::vector<DecisionCase> cases;
    cases.push_back({.name = "one interface is both defaults",
                     .script = studio(interface, interface, true),
                     .output = interface,
                     .input = interface});
    // The default input is device 1's rival, id 2, yet both sides are expected on id 1, because
    // the interface's own 2 inputs are enough.
    cases.push_back({.name = "the output device has the inputs: the microphone is ignored",
                     .script = studio(microphone, interface, true),
                     .output = interface,
                     .input = interface});
    // The microphone has 1 input and 0 outputs, the headphones 0 and 2, so neither can carry the
    // stream alone. The built-in device has 1 and 2, and wins over making a pair.
    cases.push_back({.name = "neither default has both sides: the built-in device",
                     .script = studio(microphone, headphones, true),
                     .output = builtIn,
                     .input = builtIn});
    cases.push_back({.name = "no built-in device: the two defaults as a pair",
                     .script = studio(microphone, headphones, false),
                     .output = headphones,
                     .input = microphone,
                     .pair = true});
    {
        Script script = studio(microphone, headphones, false);
        script.defaultInputStatus = -50;  // asking would fail the setup
        cases.push_back({.name = "an engine without inputs never asks for the input device",
                         .script = script,
                         .inputs = 0,
                         .output = headphones,
                         .input = headphones,
                         .asksDefaultInput = false});
    }
    {
        // The interface could serve both sides, but an engine with inputs still asks for the
        // default input, and a failure there ends the start.
        Script script = studio(interface, interface, true);
        script.defaultInputStatus = -50;
        cases.push_back({.name = "the default input cannot be read",
                         .script = script,
                         .error = CoreAudioError::deviceSetupFailed(
                             "Failed to query default input device: OSStatus -50")});
    }
    {
        // One script serves two rows, since the output is needed with or without inputs. In the
        // first, the default input must have been queried although the output query fails; in the
        // second it must not.
        Script script = studio(interface, interface, true);
        script.defaultOutputStatus = -10851;
        cases.push_back({.name = "the default output cannot be read",
                         .script = script,
                         .error = CoreAudioError::deviceSetupFailed(
                             "Failed to query default output device: OSStatus -10851")});
        cases.push_back({.name = "the default output cannot be read, engine without inputs",
                         .script = script,
                         .inputs = 0,
                         .error = CoreAudioError::deviceSetupFailed(
                             "Failed to query default output device: OSStatus -10851"),
                         .asksDefaultInput = false});
    }
    {
        // No device has both sides here, so only a pair would do. The refusal is expected with
        // status 0, unlike the next case, where a failed UID read passes its own status on.
        Script script = studio(microphone, headphones, false);
        script.canOpenPairs = false;
        cases.push_back({.name = "a pair is needed and the backend cannot open one",
                         .script = script,
                         .error = CoreAudioError::aggregateDeviceCreationFailed(0)});
    }
    {
        Script script = studio(microphone, headphones, false);
        // Index 1 is the microphone in studio's order. A pair lists its members by UID, so the -9
        // from reading this one has to reach the error.
        script.devices[1].uidStatus = -9;
        cases.push_back({.name = "the input device's UID cannot be read",
                         .script = script,
                         .error = CoreAudioError::aggregateDeviceCreationFailed(-9)});
    }
    return cases;
}

TEST(DeviceSelectionTest, TheDecisionListPicksTheDeviceOrSaysWhyNot) {
    for (const DecisionCase& c : decisionCases()) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // The rig calls this hook before it makes the engine, so the input count is already in the
        // config the engine is built from.
        DeviceDriverRig rig(c.script, [&](SynthesisEngineConfig& config) { config.numInputChannels = c.inputs; });

        if (c.error) {
            try {
                rig.engine->start();
                // Records the failure without leaving the test, so the state checks after the
                // catch still run.
                ADD_FAILURE() << "the start succeeded";
            } catch (const CoreAudioError& error) {
                EXPECT_EQ(error, *c.error) << error.what();
                if (c.error->kind() == CoreAudioError::Kind::deviceSetupFailed) {
                    EXPECT_EQ(std::string(error.what()), c.error->message());
                }
            }
            // A failed start must leave nothing behind: no open stream and an engine that does not
            // count as running.
            EXPECT_EQ(rig.backend->openStreams(), 0);
            EXPECT_FALSE(rig.engine->isRunning());
        } else {
            // The ASSERT forms leave the whole test, so a failure here also skips the remaining
            // rows. The one on `request` guards the dereferences that follow.
            ASSERT_NO_THROW(rig.engine->start());
            const auto request = rig.backend->lastRequest();
            ASSERT_TRUE(request.has_value());
            EXPECT_EQ(request->outputDevice, c.output);
            EXPECT_EQ(request->outputChannels, 2u);
            EXPECT_EQ(request->inputChannels, static_cast<std::uint32_t>(c.inputs));
            // Without inputs the requested input device does not matter, so it is not compared.
            if (c.inputs > 0) {
                EXPECT_EQ(request->inputDevice, c.input);
            }
            // Checked in both directions: a pair must have an id, and a single device must not.
            EXPECT_EQ(rig.driver->aggregateDeviceID() != 0, c.pair);
            EXPECT_TRUE(rig.backend->isRunning());
            rig.engine->stop();
            EXPECT_EQ(rig.driver->aggregateDeviceID(), 0u) << "stop closes the pair";
            EXPECT_EQ(rig.backend->openStreams(), 0);
        }
        EXPECT_EQ(rig.directory->defaultInputQueries() > 0, c.asksDefaultInput);
        // Covers the failed starts too, since they leave `pair` false: a pair that was never
        // opened must not leave a description.
        if (!c.pair) {
            EXPECT_FALSE(rig.driver->aggregateDeviceDescription().has_value());
        }
    }
}

TEST(DeviceSelectionTest, APairIsDescribedWithTheOutputAsMasterAndLogged) {
    LogCapture log;
    DeviceDriverRig rig(studio(microphone, headphones, false));
    rig.engine->start();

    const auto& description = rig.driver->aggregateDeviceDescription();
    ASSERT_TRUE(description.has_value());
    EXPECT_EQ(description->name, "BrellinAggregate");
    const std::string prefix = std::string(engineReverseDNSPrefix) + ".aggregate.";
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // It is an ASSERT because the substr below needs a uid at least as long as the prefix.
    ASSERT_EQ(description->uid.rfind(prefix, 0), 0u) << description->uid;
    const std::string uuid = description->uid.substr(prefix.size());
    // 32 hex digits and 4 hyphens.
    EXPECT_EQ(uuid.size(), 36u);
    ASSERT_TRUE(platform::Uuid::parse(uuid).has_value()) << uuid;
    // Parsing and printing again must give the same text, which shows the uid already uses the
    // form toString writes.
    EXPECT_EQ(platform::Uuid::parse(uuid)->toString(), uuid) << "upper case";
    // The order counts: the output device comes first, then the input.
    EXPECT_EQ(description->subdevices, (std::vector<std::string>{"alsa:Headphones", "alsa:Microphone"}));
    EXPECT_EQ(description->master, "alsa:Headphones");
    EXPECT_EQ(description->isPrivate, 1);
    EXPECT_EQ(description->stacked, 0);

    bool logged = false;
    // Name and uid must stand on the same line; finding them on two different lines does not
    // count.
    for (const std::string& line : log.lines())
        logged = logged || (line.find("BrellinAggregate") != std::string::npos &&
                            line.find(description->uid) != std::string::npos);
    EXPECT_TRUE(logged);

    // A copy of the text, so the comparison after the restart does not depend on what the
    // reference then shows.
    const std::string firstUid = description->uid;
    EXPECT_NE(rig.driver->aggregateDeviceID(), 0u);
    rig.engine->stop();
    EXPECT_EQ(rig.driver->aggregateDeviceID(), 0u);

    // Each setup makes a pair of its own.
    rig.engine->start();
    EXPECT_NE(rig.driver->aggregateDeviceDescription()->uid, firstUid);
    rig.engine->stop();
}

}  // namespace
}  // namespace fuzzmoor::test
