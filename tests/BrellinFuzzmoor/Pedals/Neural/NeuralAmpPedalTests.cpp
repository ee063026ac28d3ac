// The neural amp pedal: its kind facts and its absence from the registry, a
// capture played on the board rig against the reference forward pass, the
// one-entry model cache, and model files that must cost nothing: missing,
// unreadable, hostile or invalid ones leave a playing board, one report, and
// everything saved as it was.
#include "BrellinFuzzmoor/Pedals/Neural/NeuralAmpPedal.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinFuzzmoor/State/BoardState.h"
#include "BrellinFuzzmoor/State/PedalCapture.h"
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "Platform/Json.h"
#include "Platform/JsonReader.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NeuralModelFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fuzzmoor::test {
namespace {

using brellin::NeuralAmpModel;

// A recipe stands for the same weights wherever it is used: writeProteusFile turns it into a file
// and neuralModel into the expected model, so file and expectation agree as long as both get the
// same recipe.
const NeuralModelRecipe catalogueRecipe{.hiddenSize = 8, .seed = 8};

/// A model file that lasts as long as the test program.
const std::filesystem::path& catalogueModelFile() {
    // The folder must be declared before the file, whose initialiser writes into it. Both are made
    // on the first call, when a catalogue pedal is first built, and later calls return the same
    // path without writing again.
    static const TempFolder folder;
    static const std::filesystem::path file = [] {
        writeProteusFile(folder / "catalogue.json", catalogueRecipe);
        return folder / "catalogue.json";
    }();
    return file;
}

// The kind without a model (a pass-through) and with one, checked as every kind is.
FUZZMOOR_PEDAL_ROW(NeuralAmp) {
    // The built-in registry does not list this kind, so the row carries its own testKind, which
    // the catalogue fixture registers under row.type for the length of each test.
    PedalRow row;
    row.type = "Neural Amp";
    row.testKind = PedalKind::of<NeuralAmpPedal>();
    return row;
}

FUZZMOOR_PEDAL_ROW(NeuralAmpWithAModel) {
    PedalRow row;
    row.type = "Neural Amp (model)";
    // The catalogue compares the pedal's displayName() with this value and falls back to the type
    // when it is unset. The type here has a suffix to stay distinct from the row above, so the
    // real name has to be given.
    row.displayName = "Neural Amp";
    // A capture's biases sound on silence.
    row.soundsOnSilence = true;
    // The path is set inside make because the catalogue asks the registry for a pedal by type
    // alone and has no step of its own that would give it a model. The summary comes from a
    // throwaway pedal, as it needs no model.
    row.testKind = PedalKind{
        .make =
            [] {
                auto pedal = std::make_shared<NeuralAmpPedal>(0, 0);
                pedal->setResourcePath(catalogueModelFile().string());
                return std::shared_ptr<Pedal>(pedal);
            },
        .summary = [] { return std::make_shared<NeuralAmpPedal>(0, 0)->summary(); },
    };
    return row;
}

// ---- The kind ------------------------------------------------------------------

TEST(NeuralAmpPedalTest, KindFacts) {
    DrainedMainExecutor main;
    const NeuralAmpPedal pedal(0, 0);
    EXPECT_EQ(pedal.displayName(), "Neural Amp");
    EXPECT_EQ(pedal.summary(), "Plays a neural amp/pedal capture (GuitarML Proteus / NeuralPi model).");
    EXPECT_FALSE(pedal.showsMixControl());
    EXPECT_EQ(pedal.channelKind(), PedalChannelKind::mono);
    EXPECT_EQ(pedal.widthUnits(), 1);
    const std::vector<PedalKnob> knobs = pedal.effectKnobs();
    ASSERT_EQ(knobs.size(), 1u);
    EXPECT_EQ(knobs[0].label, "Gain");
    // Comparing the nodes themselves shows that the knob drives the pedal's own gain parameter and
    // not another one with an equal value.
    EXPECT_EQ(knobs[0].node, pedal.gain.node());
    // The ends lie evenly about unity as ratios: 0.25 is a quarter and 4.0 is four times, roughly
    // 12 dB down and up from the default of 1.0.
    EXPECT_EQ(knobs[0].range, (PedalRange{0.25, 4.0}));
    EXPECT_EQ(pedal.gain.value(), 1.0);
    EXPECT_EQ(pedal.mix(), 1.0);
    EXPECT_EQ(pedal.level(), 1.0);
    EXPECT_EQ(pedal.bypass(), 0.0);
    EXPECT_FALSE(pedal.resourcePath().has_value());
    EXPECT_FALSE(pedal.loadedModel().has_value());
    EXPECT_TRUE(pedal.effectSwitches().empty());
    EXPECT_TRUE(pedal.effectSelectors().empty());
    EXPECT_TRUE(pedal.effectSliders().empty());
    EXPECT_TRUE(pedal.advancedKnobs().empty());
    EXPECT_TRUE(pedal.effectButtons().empty());
    EXPECT_TRUE(pedal.tempoSyncableParams().empty());
}

TEST(NeuralAmpPedalTest, TheRegistryDoesNotListItAndASavedBoardHoldingOneSkipsIt) {
    BoardRig rig;
    EXPECT_EQ(PedalRegistry::makePedal("Neural Amp"), nullptr);
    EXPECT_EQ(PedalRegistry::makePedal(PedalType::neuralAmp), nullptr);
    EXPECT_EQ(PedalRegistry::summary("Neural Amp"), "");
    EXPECT_FALSE(PedalRegistry::builtIn().contains("Neural Amp"));

    NeuralAmpPedal pedal(0, 0);
    // The path names no real file. The pedal is captured without being put on a board, so nothing
    // here should try to load it.
    pedal.setResourcePath("/somewhere/amp.json");
    LogCapture log;
    buildBoardSegments({BoardSegmentState(captureState(pedal))}, rig.board());
    EXPECT_TRUE(rig.board().pedals().empty());
    // The whole log has to be this one line, so a failed attempt to load the made-up path would
    // also break the test.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[Fuzzmoor] preset: skipping unknown pedal type Neural Amp"});
}

// ---- Playing a capture -------------------------------------------------------

std::vector<float> readMono(const std::filesystem::path& path) {
    brellin::WavFileReader reader(path);
    return reader.read(reader.frameCount());
}

// The path is set before the caller adds the pedal, because adding it to a board builds it and
// that build is what loads the model.
std::shared_ptr<NeuralAmpPedal> pedalFor(const std::filesystem::path& model) {
    auto pedal = std::make_shared<NeuralAmpPedal>(0, 0);
    pedal->setResourcePath(model.string());
    return pedal;
}

/// What the pedal read from its bus and wrote to its own, `blocks` blocks
/// rendered under the audio-thread guard.
struct Heard {
    std::vector<float> in;
    std::vector<float> out;
};

// Both buses come from the same render, in the order asked for, so in[n] is the very sample that
// out[n] has to be explained by.
Heard listen(BoardRig& rig, const Pedal& pedal, int blocks) {
    auto heard = rig.renderGuarded(blocks, {pedal.inputBus(), pedal.outputBus()});
    return {std::move(heard[0]), std::move(heard[1])};
}

/// Each output sample against the reference pass over the exact samples the
/// pedal read, scaled by `gain` into the network and by `level` after it.
void expectPlays(const Heard& heard, const NeuralAmpModel& model, double gain, double level) {
    // The reference starts from its initial state, and an LSTM's output depends on all the input
    // before it. The recording must therefore begin where the pedal's own network state begins,
    // not partway through its playing.
    ReferenceLSTM reference(model);
    ASSERT_EQ(heard.in.size(), heard.out.size());
    for (std::size_t n = 0; n < heard.out.size(); ++n) {
        // Gain and level cannot be swapped or merged: the network between them is nonlinear, so
        // doubling the gain is not the same as doubling the level.
        const double expected = reference.step(double(heard.in[n]) * gain) * level;
        // Stops at the first sample that differs. Network state carries forward, so after one
        // wrong sample the later ones would mostly repeat the same failure.
        ASSERT_NEAR(heard.out[n], expected, 1e-6) << "sample " << n;
    }
}

/// The output is the input times `level`, bit for bit.
void expectPassesThrough(const Heard& heard, double level) {
    ASSERT_EQ(heard.in.size(), heard.out.size());
    for (std::size_t n = 0; n < heard.out.size(); ++n) {
        // The product is taken in double and rounded to float once, and the pedal has to round the
        // same way to match. At level 1.0 this gives back the input sample unchanged.
        const float want = static_cast<float>(double(heard.in[n]) * level);
        // Comparing bytes is stricter than ==, which would accept -0.0 for +0.0.
        ASSERT_EQ(std::memcmp(&heard.out[n], &want, sizeof want), 0) << "sample " << n << ": " << heard.out[n];
    }
}

// An empty vector gives 0. A NaN is passed over, since std::max keeps its first argument when the
// comparison is false, so a peak alone does not show that the samples are finite.
double loudest(const std::vector<float>& samples) {
    double peak = 0.0;
    for (const float x : samples) peak = std::max(peak, double(std::fabs(x)));
    return peak;
}

TEST(NeuralAmpPedalTest, ACapturePlaysThePluckedStringAsTheReferencePassAtEveryGain) {
    TempFolder folder;
    const NeuralModelRecipe recipe{.hiddenSize = 8, .seed = 17, .weightScale = 0.5};
    writeProteusFile(folder / "amp.json", recipe);
    const std::vector<float> plucks = readMono(renderPluckedString(folder, {.frames = 48'000, .chain = {}}));
    struct Setting {
        double gain;
        double level;
    };
    // Unity and then both ends of the Gain knob's range. The 0.8 makes one setting fail if level
    // were applied before the network or left out.
    for (const Setting setting : {Setting{1.0, 1.0}, Setting{0.25, 0.8}, Setting{4.0, 1.0}}) {
        SCOPED_TRACE(testing::Message() << "gain " << setting.gain << ", level " << setting.level);
        // A new rig and pedal for each setting, so that the network starts from the same state as
        // the new reference in expectPlays.
        BoardRig rig;
        auto pedal = pedalFor(folder / "amp.json");
        pedal->gain.set(setting.gain);
        pedal->setLevel(setting.level);
        rig.board().add(pedal);
        rig.setInput(plucks);
        const Heard heard = listen(rig, *pedal, 94);
        EXPECT_GT(loudest(heard.in), 0.1) << "the plucks reach the pedal";
        expectPlays(heard, neuralModel(recipe), setting.gain, setting.level);
    }
}

TEST(NeuralAmpPedalTest, ItsSavedBoardReadBackIntoAFreshPedalPlaysTheSame) {
    TempFolder folder;
    writeProteusFile(folder / "amp.json", {.hiddenSize = 6, .seed = 23});
    // A function of the sample index alone, so the two rigs hear identical input however they are
    // built.
    const auto tone = [](std::int64_t n) { return 0.6 * std::sin(0.031 * double(n)) * std::exp(-1e-4 * double(n)); };

    BoardRig original;
    // Gain and level are both moved off their default of 1.0; a value lost in saving would
    // otherwise come back as the default and go unnoticed.
    auto pedal = pedalFor(folder / "amp.json");
    pedal->gain.set(2.5);
    pedal->setLevel(0.7);
    original.board().add(pedal);
    original.setInput(tone);
    const Heard first = listen(original, *pedal, 12);

    // The board as a rig saves it, written and read back.
    const std::filesystem::path rigFile = folder / "rig.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next line reads it.
    std::ofstream(rigFile) << platform::serializeJson(captureState(original.board()).toJson());
    const BoardState read = BoardState::fromJson(platform::JsonReader::parse(readFileBytes(rigFile)));
    ASSERT_EQ(read.pedals().size(), 1u);
    EXPECT_EQ(read.pedals()[0].resourcePath, (folder / "amp.json").string());

    // The registry cannot make the kind: the pedal is made directly, as its face does.
    BoardRig copy;
    auto fresh = std::make_shared<NeuralAmpPedal>(0, 0);
    // The state goes in before the pedal is added, so that the build on the board already has the
    // resource path to load from.
    applyState(*fresh, read.pedals()[0]);
    EXPECT_EQ(fresh->resourcePath(), pedal->resourcePath());
    copy.board().add(fresh);
    copy.setInput(tone);
    const Heard second = listen(copy, *fresh, 12);
    // Exact equality, not a tolerance: the same weights, settings and input must give the same
    // floats. The loudness check below rules out two silent renders passing as equal.
    EXPECT_EQ(second.out, first.out);
    EXPECT_GT(loudest(first.out), 0.01);
}

// ---- The model cache -----------------------------------------------------------

/// Lines the pedal logged about failed loads.
std::vector<std::string> loadFailures(const LogCapture& log) {
    // Keeps the lines that start with the pedal's tag; rfind with position 0 can match nowhere but
    // at the start. Other log lines from a rebuild do not count.
    std::vector<std::string> lines;
    for (const std::string& line : log.lines())
        if (line.rfind("[NeuralAmpPedal] ", 0) == 0) lines.push_back(line);
    return lines;
}

TEST(NeuralAmpPedalTest, TheCacheKeepsOneModelByItsExactPathAndNoFailure) {
    // The two models differ in size and seed, so playing the wrong one shows up against the
    // reference pass.
    const NeuralModelRecipe first{.hiddenSize = 4, .seed = 1};
    const NeuralModelRecipe second{.hiddenSize = 5, .seed = 2};
    // Values in modelData are raw JSON text, which is why the string carries its own quotes. The
    // rest of the recipe is ordinary, leaving the unit type as the reason for refusal.
    const NeuralModelRecipe gru{.hiddenSize = 4, .modelData = {{"unit_type", "\"GRU\""}}};
    // One build of the board: `before` changes the folder, the path is set, the board is rebuilt,
    // and then the failure count, the cached path and the sound are checked in that order.
    struct Step {
        /// Done to the folder first.
        std::function<void(const TempFolder&)> before;
        /// The file the resource path names for this build.
        const char* file;
        /// What plays: a model, or the input itself.
        std::optional<NeuralModelRecipe> plays;
        /// The cached path's file after the build; none for an empty cache.
        const char* cached;
        /// Load failures this build reports.
        std::size_t failures;
    };
    const auto write = [](const char* name, NeuralModelRecipe recipe) {
        // The captures are by copy because the returned function runs long after this call's
        // parameters are gone.
        return [=](const TempFolder& folder) { writeProteusFile(folder / name, recipe); };
    };
    const auto remove = [](const char* name) {
        return [=](const TempFolder& folder) { std::filesystem::remove(folder / name); };
    };
    const auto nothing = [](const TempFolder&) {};
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the first case the second step deletes a.json and still expects the model with no
    // failure, which only the cache can supply. In the third, a.json stays cached while c.json is
    // refused, and the input must pass through: a cached model is not played for a path it was not
    // loaded from.
    const std::vector<Case> cases = {
        {"the same path twice reads the file once",
         {{write("a.json", first), "a.json", first, "a.json", 0}, {remove("a.json"), "a.json", first, "a.json", 0}}},
        {"a changed path reads the new file",
         {{write("a.json", first), "a.json", first, "a.json", 0},
          {write("b.json", second), "b.json", second, "b.json", 0}}},
        {"valid, then invalid: the earlier model stays cached and the input passes",
         {{write("a.json", first), "a.json", first, "a.json", 0},
          {write("c.json", gru), "c.json", std::nullopt, "a.json", 1}}},
        {"no negative cache: every build tries the file again",
         {{nothing, "d.json", std::nullopt, nullptr, 1},
          {nothing, "d.json", std::nullopt, nullptr, 1},
          {write("d.json", second), "d.json", second, "d.json", 0}}},
    };
    const auto tone = [](std::int64_t n) { return 0.5 * std::sin(0.02 * double(n)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        BoardRig rig;
        // The same pedal goes through all steps of a case, since the cache under test lives on it
        // from one build to the next. A new one per case starts with an empty cache.
        auto pedal = std::make_shared<NeuralAmpPedal>(0, 0);
        rig.board().add(pedal);
        for (std::size_t s = 0; s < c.steps.size(); ++s) {
            SCOPED_TRACE(testing::Message() << "step " << s);
            const Step& step = c.steps[s];
            step.before(folder);
            pedal->setResourcePath((folder / step.file).string());
            // Made anew for each step, after the path is set, so the count covers this build
            // alone.
            LogCapture log;
            rig.rebuild([&](PedalBoard& board) { board.add(pedal); });
            EXPECT_EQ(loadFailures(log).size(), step.failures);
            // An assertion that stops the test, because the path check below reads through the
            // optional.
            ASSERT_EQ(pedal->loadedModel().has_value(), step.cached != nullptr);
            if (step.cached) {
                EXPECT_EQ(pedal->loadedModel()->path, (folder / step.cached).string());
            }
            rig.setInput(tone);
            const Heard heard = listen(rig, *pedal, 4);
            if (step.plays)
                expectPlays(heard, neuralModel(*step.plays), 1.0, 1.0);
            else
                expectPassesThrough(heard, 1.0);
        }
    }
}

// ---- Model files that cost nothing ---------------------------------------------

/// Fails the test if the rebuild it watches has not returned by the deadline,
/// and then opens the FIFO's other end so that a blocked open returns.
class HangWatch {
public:
    // The predicate is checked before waiting, so a rebuild that finished before this thread got
    // going is still seen. The path is moved into the thread's own closure and stays valid for as
    // long as the thread runs.
    HangWatch(std::filesystem::path fifo, std::chrono::seconds deadline)
        : _thread([this, fifo = std::move(fifo), deadline] {
              std::unique_lock lock(_mutex);
              if (_done.wait_for(lock, deadline, [this] { return _returned; })) return;
              _hung = true;
              // Opening a FIFO for writing lets a reader blocked in open() go on, and closing it
              // then gives that reader end of file. With O_NONBLOCK this open fails at once if
              // there is no reader, so the watch cannot hang itself.
              const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
              if (fd >= 0) ::close(fd);
          }) {}
    // Covers leaving the scope early: destroying a thread that is still joinable would end the
    // program. After an explicit returned() the second call finds nothing to join.
    ~HangWatch() { returned(); }

    /// The rebuild returned; true when it did so before the deadline.
    bool returned() {
        {
            // Set under the lock so that the change cannot fall between the watcher's check of the
            // predicate and its going to sleep, where the notification would be lost.
            const std::lock_guard lock(_mutex);
            _returned = true;
        }
        _done.notify_all();
        // The join has to come before _hung is read below: once the thread has ended, its last
        // write is visible and no lock is needed.
        if (_thread.joinable()) _thread.join();
        return !_hung;
    }

private:
    // The thread is declared last because members are initialised in this order, and it uses the
    // mutex, the condition variable and both flags as soon as it starts.
    std::mutex _mutex;
    std::condition_variable _done;
    bool _returned = false;
    bool _hung = false;
    std::thread _thread;
};

struct BadFile {
    const char* name;
    /// Makes what stands at the path (in the folder), and returns the path.
    std::function<std::filesystem::path(const TempFolder&)> make;
    /// What the reason in the report begins with.
    std::string reason;
    /// The reason is exactly that.
    bool exact = false;
};

// This and textFile both write model.json, so a folder holds one of them at a time; each test has
// a folder of its own.
std::filesystem::path modelFile(const TempFolder& folder, const NeuralModelRecipe& recipe) {
    writeProteusFile(folder / "model.json", recipe);
    return folder / "model.json";
}

std::filesystem::path textFile(const TempFolder& folder, const std::string& text) {
    std::ofstream(folder / "model.json") << text;
    return folder / "model.json";
}

std::vector<BadFile> badFiles() {
    // A small, otherwise ordinary model; the rows below copy it and spoil one thing each, so the
    // reported reason can only come from that change.
    const NeuralModelRecipe two{.hiddenSize = 2};
    return {
        {"missing", [](const TempFolder& f) { return f / "absent.json"; },
         "opening failed: No such file or directory", true},
        {"a folder", [](const TempFolder& f) {
             std::filesystem::create_directory(f / "folder.json");
             return f / "folder.json";
         },
         "refused: a folder", true},
        {"a FIFO with no writer", [](const TempFolder& f) {
             // EXPECT and not ASSERT, since ASSERT returns without a value and this function has
             // to return a path. Opening such a FIFO for reading would normally block until a
             // writer came, which is the hang that HangWatch is there for.
             EXPECT_EQ(::mkfifo((f / "fifo.json").c_str(), 0600), 0);
             return f / "fifo.json";
         },
         "refused: a FIFO", true},
        {"/dev/zero", [](const TempFolder&) { return std::filesystem::path("/dev/zero"); },
         "refused: a character device", true},
        {"a regular file of 17 MiB", [](const TempFolder& f) {
             std::ofstream(f / "huge.json").put('{');
             // Extends the one-byte file to 17 x 1048576 = 17825792 bytes, one MiB above the
             // 16777216 limit, without writing them out. The stream above is already closed by
             // then.
             std::filesystem::resize_file(f / "huge.json", std::uintmax_t(17) << 20);
             return f / "huge.json";
         },
         "refused: 17825792 bytes is above the limit of 16777216 bytes", true},
        {"malformed JSON", [](const TempFolder& f) { return textFile(f, "{\"model_data\": {\"unit_type\": "); },
         "JSON malformed text"},
        {"a missing lin.bias", [=](const TempFolder& f) {
             NeuralModelRecipe recipe = two;
             // An empty optional leaves the tensor out of the file altogether, unlike an override
             // with bad text.
             recipe.tensors["lin.bias"] = std::nullopt;
             return modelFile(f, recipe);
         },
         "JSON missing member at state_dict[\"lin.bias\"]"},
        {"hidden_size 2.5", [=](const TempFolder& f) {
             NeuralModelRecipe recipe = two;
             recipe.modelData["hidden_size"] = "2.5";
             return modelFile(f, recipe);
         },
         "JSON fraction in an integer at model_data.hidden_size"},
        {"a weight of 1e999", [=](const TempFolder& f) {
             NeuralModelRecipe recipe = two;
             // The shape is right for a hidden size of 2, so the number is the one thing wrong:
             // 1e999 is far beyond the largest double, about 1.8e308.
             recipe.tensors["lin.weight"] = "[[0.5, 1e999]]";
             return modelFile(f, recipe);
         },
         "JSON malformed text"},
        {"a NaN spelled as a string", [=](const TempFolder& f) {
             NeuralModelRecipe recipe = two;
             // Eight entries are the right length, four gates times a hidden size of 2. The string
             // is the third of them, so the report names index 2, counted from zero.
             recipe.tensors["rec.bias_hh_l0"] = "[0, 0, \"NaN\", 0, 0, 0, 0, 0]";
             return modelFile(f, recipe);
         },
         "JSON wrong type at state_dict[\"rec.bias_hh_l0\"][2]"},
        {"unit_type GRU", [=](const TempFolder& f) {
             NeuralModelRecipe recipe = two;
             recipe.modelData["unit_type"] = "\"GRU\"";
             return modelFile(f, recipe);
         },
         "GRU", true},
    };
}

// GoogleTest finds this by argument-dependent lookup and prints the row's name in messages instead
// of the struct's raw bytes.
void PrintTo(const BadFile& row, std::ostream* os) { *os << row.name; }

class NeuralAmpBadFileTest : public testing::TestWithParam<BadFile> {};

/// The new messages the centre holds with the pedal as their source.
std::vector<brellin::BrellinMessage> pedalMessagesSince(const std::set<platform::Uuid>& before) {
    // The message centre is shared by the whole program and may still hold warnings from earlier
    // rows, so those whose ids were there before are left out.
    std::vector<brellin::BrellinMessage> found;
    for (const brellin::BrellinMessage& message : brellin::BrellinMessageCenter::shared().messages())
        if (!before.contains(message.id) && message.source == "NeuralAmpPedal") found.push_back(message);
    return found;
}

TEST_P(NeuralAmpBadFileTest, TheBoardPlaysOnWithOneReportAndNothingSavedChanges) {
    const BadFile& row = GetParam();
    TempFolder folder;
    BoardRig rig;
    auto pedal = std::make_shared<NeuralAmpPedal>(0, 0);
    // A level other than 1.0 shows that the pass-through still obeys the Level control.
    pedal->setLevel(0.7);
    rig.board().add(pedal);
    const auto tone = [](std::int64_t n) { return 0.4 * std::sin(0.013 * double(n)); };
    rig.setInput(tone);
    static_cast<void>(listen(rig, *pedal, 2));  // the board plays

    const std::filesystem::path path = row.make(folder);
    pedal->setResourcePath(path.string());
    // Saved before the pedal is built with the path.
    const std::filesystem::path rigFile = folder / "rig.json";
    const std::string saved = platform::serializeJson(captureState(rig.board()).toJson());
    std::ofstream(rigFile) << saved;

    // Taken just before the rebuild, so that what pedalMessagesSince finds later was posted by
    // this build.
    std::set<platform::Uuid> before;
    for (const brellin::BrellinMessage& message : brellin::BrellinMessageCenter::shared().messages())
        before.insert(message.id);
    LogCapture log;
    {
        // A deadline only a hang reaches.
        HangWatch watch(path, std::chrono::seconds(60));
        rig.rebuild([&](PedalBoard& board) { board.add(pedal); });
        // returned() also joins the watcher, and it releases a reader stuck on the FIFO, so a hang
        // ends as a failed test and not as a stuck run.
        ASSERT_TRUE(watch.returned()) << "the rebuild blocked on the model file";
    }

    const std::string prefix = "[NeuralAmpPedal] model load failed: " + path.string() + ": ";
    const std::vector<std::string> reports = loadFailures(log);
    ASSERT_EQ(reports.size(), 1u);
    // Rows marked exact must match to the last character. For the others the report may go on
    // after the expected words, so the comparison stops at their length.
    if (row.exact)
        EXPECT_EQ(reports[0], prefix + row.reason);
    else
        EXPECT_EQ(reports[0].substr(0, prefix.size() + row.reason.size()), prefix + row.reason) << reports[0];
    const std::vector<brellin::BrellinMessage> messages = pedalMessagesSince(before);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, reports[0]);
    EXPECT_EQ(messages[0].tier, brellin::BrellinMessageTier::warning);

    rig.setInput(tone);
    const Heard heard = listen(rig, *pedal, 6);
    expectPassesThrough(heard, 0.7);
    // The tone peaks at 0.4 and the level is 0.7, so about 0.28 is expected; 0.2 leaves some room
    // and still rules out silence.
    EXPECT_GT(loudest(heard.out), 0.2) << "the board plays on";

    EXPECT_EQ(readFileBytes(rigFile), saved);
    EXPECT_EQ(pedal->resourcePath(), path.string());
    // The board is a new one; the pedal on it captures and saves as it did.
    const PedalState record = BoardState::fromJson(platform::JsonReader::parse(saved)).pedals().at(0);
    // The path has to survive the failed load: the pedal must still save the file it was pointed
    // at, so the rig is not changed by a model that could not be read.
    EXPECT_EQ(captureState(*pedal), record);
    EXPECT_EQ(platform::serializeJson(captureState(*pedal).toJson()), platform::serializeJson(record.toJson()));
    EXPECT_FALSE(pedal->loadedModel().has_value());
}

INSTANTIATE_TEST_SUITE_P(ModelFiles, NeuralAmpBadFileTest, testing::ValuesIn(badFiles()),
                         [](const testing::TestParamInfo<BadFile>& info) {
                             std::string name;
                             // Test names may hold letters, digits and underscores, so other
                             // characters are dropped: "/dev/zero" becomes devzero. New rows need
                             // names that still differ after this, as duplicate test names are
                             // rejected.
                             for (const char* c = info.param.name; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

TEST(NeuralAmpPedalTest, AModelPlacedAtAMissingPathIsPickedUpByTheNextRebuild) {
    TempFolder folder;
    BoardRig rig;
    auto pedal = pedalFor(folder / "later.json");
    // Has to exist before the add, which builds the pedal at once and reports the missing file. It
    // stays open over both builds, so the count of 1 further down means that the second added no
    // failure.
    LogCapture log;
    rig.board().add(pedal);
    EXPECT_EQ(loadFailures(log).size(), 1u);

    const NeuralModelRecipe recipe{.hiddenSize = 3, .seed = 5};
    writeProteusFile(folder / "later.json", recipe);
    rig.rebuild([&](PedalBoard& board) { board.add(pedal); });
    EXPECT_EQ(loadFailures(log).size(), 1u) << "the second build found the file";
    rig.setInput([](std::int64_t n) { return 0.3 * std::sin(0.05 * double(n)); });
    expectPlays(listen(rig, *pedal, 3), neuralModel(recipe), 1.0, 1.0);
}

// ---- The render thread -----------------------------------------------------------

TEST(NeuralAmpPedalTest, TwoCapturesRenderAThousandBlocksWithoutAnAllocationWhileGainAndLevelSweep) {
    TempFolder folder;
    writeProteusFile(folder / "small.json", {.hiddenSize = 8, .seed = 3});
    writeProteusFile(folder / "large.json", {.hiddenSize = 40, .seed = 4, .weightScale = 0.15});
    BoardRig rig;
    auto small = pedalFor(folder / "small.json");
    auto large = pedalFor(folder / "large.json");
    rig.board().add(small);
    rig.board().add(large);
    // Without this the test could pass on two pedals that merely hand their input through, and the
    // networks would not be exercised.
    ASSERT_TRUE(small->loadedModel() && large->loadedModel());
    rig.setInput([](std::int64_t n) {
        const double t = double(n) / BoardRig::sampleRate;
        // A 110 Hz tone that restarts its decay three times a second, falling to exp(-1), about
        // 0.37, of its peak before each new stroke.
        return 0.7 * std::sin(2.0 * std::numbers::pi * 110.0 * t) * std::exp(-3.0 * std::fmod(t, 1.0 / 3.0));
    });
    constexpr int blocks = 1000;
    const auto heard = rig.renderGuarded(blocks, {small->outputBus(), large->outputBus()}, [&](int block) {
        // Runs between 0 and 1 about every 126 blocks, roughly eight times in the test. At 0 the
        // small pedal has gain 0.25 and level 0.2 while the large one has 4.0 and 1.2; at 1 they
        // have changed places, so each knob covers its whole range.
        const double swing = 0.5 + 0.5 * std::sin(0.05 * block);
        small->gain.set(0.25 + 3.75 * swing);
        large->gain.set(4.0 - 3.75 * swing);
        small->setLevel(0.2 + swing);
        large->setLevel(1.2 - swing);
    });
    // Finiteness is checked separately because loudest passes over NaN samples; the peak after it
    // shows that the second pedal was not silent.
    expectWholeBlocksAllFinite(heard, blocks);
    EXPECT_GT(loudest(heard[1]), 0.01);
}

}  // namespace
}  // namespace fuzzmoor::test
