// The capture-file importer and the model record's own JSON: every refusal
// with its exact text, in the order the checks run, and what a good file or
// record reads back as.
#include "BrellinSynth/Generators/Neural/NeuralAmpModel.h"
#include "BrellinSynth/Generators/Neural/ProteusModelImporter.h"

#include "Platform/JsonError.h"
#include "Platform/JsonReader.h"
#include "tests/support/JsonFailure.h"
#include "tests/support/NeuralModelFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

using brellin::NeuralAmpModel;
using brellin::ProteusModelImporter::ImportError;
using brellin::ProteusModelImporter::modelFromProteusJson;
using platform::JsonError;

namespace fuzzmoor::test {
namespace {

/// `rows` rows of `columns` zeros.
std::string zeros(int rows, int columns) {
    // The row text is built once and repeated, so the rows are alike. zeros(2, 3) gives
    // [[0,0,0],[0,0,0]]; no rows give [], and no columns give rows of [], which the death test
    // below uses to have many rows at little cost.
    std::string row = "[";
    for (int c = 0; c < columns; ++c) row += c == 0 ? "0" : ",0";
    row += "]";
    std::string text = "[";
    for (int r = 0; r < rows; ++r) text += (r == 0 ? "" : ",") + row;
    return text + "]";
}

// One flat array of `n` zeros, for the bias tensors, which have no rows in the file; 0 gives [].
std::string flatZeros(int n) {
    std::string text = "[";
    for (int i = 0; i < n; ++i) text += i == 0 ? "0" : ",0";
    return text + "]";
}

// ---- Files the importer refuses with its own error ---------------------------

struct Refused {
    const char* name;
    // Kept as a recipe and turned into file text in the test body, so a row states just what
    // differs from a good file.
    NeuralModelRecipe recipe;
    // Compared both as a whole and by its text, so a changed word in a message fails the row.
    ImportError error;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Refused.
// The rows are numbered in the test names, and the name printed here tells which one failed.
void PrintTo(const Refused& row, std::ostream* os) { *os << row.name; }

ImportError shape(const char* text) { return ImportError::unsupportedShape(text); }

/// H = 2, with the given members of "model_data" and "state_dict" replaced.
NeuralModelRecipe twoUnits(std::map<std::string, std::optional<std::string>> modelData,
                         std::map<std::string, std::optional<std::string>> tensors = {}) {
    // A replacement is raw JSON text put in as it stands, so a string brings its own quotes
    // ("\"GRU\"") and broken shapes can be written freely; nullopt leaves the member out.
    // Overriding hidden_size does not resize the tensors: they keep the shapes of two units, 8
    // rows for 4·2.
    return NeuralModelRecipe{.hiddenSize = 2, .tensors = std::move(tensors), .modelData = std::move(modelData)};
}

// The first rows break one thing each; the later ones break several and pin which check speaks
// first: unit type, hidden size, layers, inputs, outputs, then input weights, hidden weights,
// input biases, hidden biases, dense weight and dense bias. Reordering the importer's checks
// changes the expected errors here.
std::vector<Refused> refusedFiles() {
    // Eight rows of one value, the fourth (and the sixth) of two.
    const std::string ihRow3Wide = "[[0],[0],[0],[0,0],[0],[0,1],[0],[0]]";
    // Row 5 has one value too many and row 6 one too few, so the total is still the right 16. A
    // check of the total alone would let this through, and the error must name row 5, the first
    // bad one.
    const std::string hhRow5Wide = "[[0,0],[0,0],[0,0],[0,0],[0,0],[0,0,0],[0],[0,0]]";
    // In the row without hidden units the tensors are empty on purpose: 4·0 rows is what they
    // have, so their shapes agree with the count and the hidden_size check itself must refuse the
    // file.
    return {
        {"a GRU", twoUnits({{"unit_type", "\"GRU\""}}), ImportError::unsupportedUnitType("GRU")},
        {"a cell kind kept as written", twoUnits({{"unit_type", "\"gru \""}}), ImportError::unsupportedUnitType("gru ")},
        {"no hidden units, with empty tensors",
         twoUnits({{"hidden_size", "0"}}, {{"rec.weight_ih_l0", "[]"}, {"rec.weight_hh_l0", "[]"},
                                           {"rec.bias_ih_l0", "[]"}, {"rec.bias_hh_l0", "[]"},
                                           {"lin.weight", "[]"}, {"lin.bias", "[]"}}),
         shape("hidden_size must be > 0; got 0")},
        {"negative hidden units", twoUnits({{"hidden_size", "-3"}}), shape("hidden_size must be > 0; got -3")},
        {"hidden units past any count", twoUnits({{"hidden_size", "1099511627776"}}),
         shape("hidden_size is too large; got 1099511627776")},
        {"two layers", twoUnits({{"num_layers", "2"}}), shape("only num_layers == 1 is supported; got 2")},
        {"two inputs", twoUnits({{"input_size", "2"}}), shape("only input_size == 1 is supported; got 2")},
        {"three outputs", twoUnits({{"output_size", "3"}}), shape("only output_size == 1 is supported; got 3")},
        {"input weights of seven rows", twoUnits({}, {{"rec.weight_ih_l0", zeros(7, 1)}}),
         shape("rec.weight_ih_l0 rows must be 4·hidden (8); got 7")},
        {"an input-weight row of two", twoUnits({}, {{"rec.weight_ih_l0", ihRow3Wide}}),
         shape("rec.weight_ih_l0 row 3 must have input_size (1) columns; got 2")},
        {"an empty input-weight row", twoUnits({}, {{"rec.weight_ih_l0", "[[],[0],[0],[0],[0],[0],[0],[0]]"}}),
         shape("rec.weight_ih_l0 row 0 must have input_size (1) columns; got 0")},
        {"hidden weights of nine rows", twoUnits({}, {{"rec.weight_hh_l0", zeros(9, 2)}}),
         shape("rec.weight_hh_l0 rows must be 4·hidden (8); got 9")},
        {"a hidden-weight row of three", twoUnits({}, {{"rec.weight_hh_l0", hhRow5Wide}}),
         shape("rec.weight_hh_l0 row 5 must have hidden (2) columns; got 3")},
        {"input biases of seven", twoUnits({}, {{"rec.bias_ih_l0", flatZeros(7)}}),
         shape("rec.bias_ih_l0 must be 4·hidden (8); got 7")},
        {"hidden biases of nine", twoUnits({}, {{"rec.bias_hh_l0", flatZeros(9)}}),
         shape("rec.bias_hh_l0 must be 4·hidden (8); got 9")},
        {"a dense row of three", twoUnits({}, {{"lin.weight", "[[0,0,0]]"}}), shape("lin.weight must be 1 × hidden (2)")},
        {"two dense rows", twoUnits({}, {{"lin.weight", "[[0,0],[0,0]]"}}), shape("lin.weight must be 1 × hidden (2)")},
        {"no dense row", twoUnits({}, {{"lin.weight", "[]"}}), shape("lin.weight must be 1 × hidden (2)")},
        {"two dense biases", twoUnits({}, {{"lin.bias", "[0,0]"}}),
         shape("lin.bias must have output_size (1) entries; got 2")},
        {"no dense bias", twoUnits({}, {{"lin.bias", "[]"}}), shape("lin.bias must have output_size (1) entries; got 0")},
        // Several faults at once: the first check to fail speaks.
        {"a GRU of no units", twoUnits({{"unit_type", "\"GRU\""}, {"hidden_size", "0"}}),
         ImportError::unsupportedUnitType("GRU")},
        {"no units and two layers", twoUnits({{"hidden_size", "0"}, {"num_layers", "2"}}),
         shape("hidden_size must be > 0; got 0")},
        {"two layers and two inputs", twoUnits({{"num_layers", "2"}, {"input_size", "2"}}),
         shape("only num_layers == 1 is supported; got 2")},
        {"two inputs, two outputs and short tensors",
         twoUnits({{"input_size", "2"}, {"output_size", "2"}}, {{"rec.weight_ih_l0", "[]"}}),
         shape("only input_size == 1 is supported; got 2")},
        {"two outputs and short tensors", twoUnits({{"output_size", "2"}}, {{"rec.weight_ih_l0", "[]"}}),
         shape("only output_size == 1 is supported; got 2")},
        {"a wide input row after short hidden weights",
         twoUnits({}, {{"rec.weight_ih_l0", ihRow3Wide}, {"rec.weight_hh_l0", zeros(3, 2)}}),
         shape("rec.weight_ih_l0 row 3 must have input_size (1) columns; got 2")},
        {"short hidden weights and short biases",
         twoUnits({}, {{"rec.weight_hh_l0", zeros(3, 2)}, {"rec.bias_ih_l0", "[]"}}),
         shape("rec.weight_hh_l0 rows must be 4·hidden (8); got 3")},
        {"two bias faults", twoUnits({}, {{"rec.bias_ih_l0", "[]"}, {"rec.bias_hh_l0", "[]"}}),
         shape("rec.bias_ih_l0 must be 4·hidden (8); got 0")},
        {"a dense fault after a bias fault", twoUnits({}, {{"rec.bias_hh_l0", "[]"}, {"lin.weight", "[]"}}),
         shape("rec.bias_hh_l0 must be 4·hidden (8); got 0")},
        {"a dense bias fault after a dense weight fault", twoUnits({}, {{"lin.weight", "[]"}, {"lin.bias", "[]"}}),
         shape("lin.weight must be 1 × hidden (2)")},
    };
}

// Holds no state; it ties the tests below to Refused as their parameter type.
class ProteusRefusalTest : public testing::TestWithParam<Refused> {};

TEST_P(ProteusRefusalTest, FailsWithTheImportersErrorAndText) {
    const Refused& row = GetParam();
    // ImportError alone is caught. Another exception, such as the reader's error, leaves the body
    // and gtest reports it as a failure, so a file refused for the wrong reason does not pass.
    try {
        (void)modelFromProteusJson(proteusJson(row.recipe));
        ADD_FAILURE() << "imported";
    } catch (const ImportError& error) {
        EXPECT_EQ(error, row.error) << "got \"" << error.text() << "\"";
        // what() gives a C string, so the characters are compared and not the pointers.
        EXPECT_STREQ(error.what(), row.error.text().c_str());
    }
}

// No name generator is given, so the tests are numbered by their place in the table; inserting a
// row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(BadFiles, ProteusRefusalTest, testing::ValuesIn(refusedFiles()));

// ---- Files the JSON reader refuses --------------------------------------------

TEST(ProteusModelImporterTest, TextThatDoesNotDecodeFailsWithTheReadersError) {
    using Kind = JsonError::Kind;
    struct Case {
        const char* name;
        std::string text;
        Kind kind;
        // Where the error must point. Plain names are joined by dots, a key that itself holds a
        // dot is quoted in brackets, and rows and columns count from 0:
        // state_dict["rec.weight_hh_l0"][3][1] is the second value of the fourth row. It is empty
        // when the text does not parse or the top value itself is wrong.
        const char* path;
    };
    const auto file = [](NeuralModelRecipe recipe) { return proteusJson(recipe); };
    // Integers are judged by their spelling as well as their value: 2.5 is a fraction in an
    // integer, while 2.0 and 1e0 are whole numbers written as reals and count as the wrong type.
    // The tensor cases put the fault deep inside an otherwise good file, so the path has to lead
    // to the very element.
    const std::vector<Case> cases = {
        {"malformed JSON", "{\"model_data\": {", Kind::malformed, ""},
        {"not even text", std::string("\xff\xfe", 2), Kind::malformed, ""},
        {"an array at the top", "[]", Kind::wrongType, ""},
        {"no state", file(twoUnits({})).substr(0, 10) + "}", Kind::malformed, ""},
        {"a missing dense bias", file(twoUnits({}, {{"lin.bias", std::nullopt}})), Kind::missingMember, "state_dict[\"lin.bias\"]"},
        {"a missing unit type", file(twoUnits({{"unit_type", std::nullopt}})), Kind::missingMember, "model_data.unit_type"},
        {"a missing skip", file(twoUnits({{"skip", std::nullopt}})), Kind::missingMember, "model_data.skip"},
        {"a fractional hidden size", file(twoUnits({{"hidden_size", "2.5"}})), Kind::fractionInInteger, "model_data.hidden_size"},
        {"a hidden size written as a real", file(twoUnits({{"hidden_size", "2.0"}})), Kind::wrongType, "model_data.hidden_size"},
        {"a layer count with an exponent", file(twoUnits({{"num_layers", "1e0"}})), Kind::wrongType, "model_data.num_layers"},
        {"a hidden size as text", file(twoUnits({{"hidden_size", "\"2\""}})), Kind::wrongType, "model_data.hidden_size"},
        {"a unit type as a number", file(twoUnits({{"unit_type", "4"}})), Kind::wrongType, "model_data.unit_type"},
        {"a NaN spelled as a string",
         file(twoUnits({}, {{"rec.weight_hh_l0", "[[0,0],[0,0],[0,0],[0,\"NaN\"],[0,0],[0,0],[0,0],[0,0]]"}})),
         Kind::wrongType, "state_dict[\"rec.weight_hh_l0\"][3][1]"},
        {"a row that is a number", file(twoUnits({}, {{"rec.weight_ih_l0", "[0,0,0,0,0,0,0,0]"}})), Kind::wrongType,
         "state_dict[\"rec.weight_ih_l0\"][0]"},
        {"a bias that is an object", file(twoUnits({}, {{"rec.bias_ih_l0", "{}"}})), Kind::wrongType,
         "state_dict[\"rec.bias_ih_l0\"]"},
        {"a duplicate key", "{\"model_data\": {}, \"model_data\": {}}", Kind::duplicateMember, "model_data"},
        // A number past the double range is no JSON number to the strict
        // reader: it never reaches the importer as an infinity.
        {"a weight of 1e999", file(twoUnits({}, {{"rec.weight_hh_l0", "[[0,0],[0,0],[0,-1e999],[0,0],[0,0],[0,0],[0,0],[0,0]]"}})),
         Kind::malformed, ""},
        {"a bias of 1e400", file(twoUnits({}, {{"lin.bias", "[1e400]"}})), Kind::malformed, ""},
    };
    // The expectations are not fatal, so one failing case does not hide those after it; the
    // streamed name tells them apart.
    for (const Case& c : cases) {
        EXPECT_TRUE(failsWithJsonError([&] { (void)modelFromProteusJson(c.text); }, c.kind, c.path)) << c.name;
    }
}

// ---- Files that import ---------------------------------------------------------

TEST(ProteusModelImporterTest, AValidFileImportsToExactlyTheModelItHolds) {
    for (const int h : {1, 2, 3, 8, 40}) {
        for (const bool residual : {false, true}) {
            SCOPED_TRACE(testing::Message() << "H " << h << (residual ? ", residual" : ""));
            // Each pairing of size and residual has a seed of its own: H 2 takes 14, and 15 when
            // residual.
            const NeuralModelRecipe recipe{.hiddenSize = h, .residual = residual, .seed = std::uint64_t(h) * 7 + residual};
            const NeuralAmpModel model = modelFromProteusJson(proteusJson(recipe));
            // The file text and the expected model come from the same recipe by separate helpers.
            // Equality is exact, so the weights must survive being written as decimal text and
            // read back without a change in any bit that counts in a comparison.
            EXPECT_EQ(model, neuralModel(recipe));
            EXPECT_FALSE(model.problem().has_value());
        }
    }
    // Row-major, as the file's rows stand: the weight from unit j to gate row
    // r is element r·H + j.
    const NeuralAmpModel model = modelFromProteusJson(
        proteusJson(twoUnits({}, {{"rec.weight_hh_l0", "[[1,2],[3,4],[5,6],[7,8],[9,10],[11,12],[13,14],[15,16]]"},
                                  {"rec.weight_ih_l0", "[[-1],[-2],[-3],[-4],[-5],[-6],[-7],[-8]]"},
                                  {"lin.weight", "[[0.25, 0.5]]"}, {"lin.bias", "[3]"}})));
    // Sixteen different values show the order. File row 3 is [7,8], so the weight from unit 1 to
    // gate row 3 is element 3·2 + 1 = 7 and holds 8; a column-major reading would already put 3 at
    // element 1.
    EXPECT_EQ(model.weightHH, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // One column per row, so element r is simply file row r. The negative values cannot be
    // mistaken for the hidden weights.
    EXPECT_EQ(model.weightIH, (std::vector<double>{-1, -2, -3, -4, -5, -6, -7, -8}));
    EXPECT_EQ(model.denseWeight, (std::vector<double>{0.25, 0.5}));
    // The file says 3 without a fraction: a real member takes an integer spelling, though an
    // integer member does not take a real one.
    EXPECT_EQ(model.denseBias, 3.0);
}

TEST(ProteusModelImporterTest, TheCellKindIsMatchedInAnyCaseAndSkipGivesTheResidual) {
    // The inner quotes belong to the JSON text. Case is ignored for the match alone; the refusal
    // table above expects a foreign kind to be reported as it was written.
    for (const char* unitType : {"\"lstm\"", "\"LsTm\"", "\"LSTM\""}) {
        EXPECT_NO_THROW((void)modelFromProteusJson(proteusJson(twoUnits({{"unit_type", unitType}})))) << unitType;
    }
    // The member is an integer in the file and a flag in the model: 0 means no residual and other
    // values mean residual, so -1 and 2 must not be read as a comparison with 1.
    const std::vector<std::pair<const char*, bool>> skips = {{"0", false}, {"1", true}, {"-1", true}, {"2", true}};
    for (const auto& [skip, residual] : skips)
        EXPECT_EQ(modelFromProteusJson(proteusJson(twoUnits({{"skip", skip}}))).residual, residual) << "skip " << skip;
}

TEST(ProteusModelImporterTest, KeysItDoesNotKnowAreIgnoredAtEveryLevel) {
    // The unknown members hold values that would be refused if they were read as the importer
    // reads its own: text where a weight belongs, an object for a tensor, a null. Ignoring them
    // has to mean not checking their types either.
    NeuralModelRecipe recipe = twoUnits({{"epochs", "300"}, {"extra", "{\"nested\": [1, \"two\", null]}"}},
                                    {{"rec.weight_ih_l1", "[[\"not read\"]]"}, {"bn.weight", "{}"}});
    // The text as a whole must still parse, so the large number stays within the double range;
    // 1e999 would make the file malformed.
    recipe.extraTopLevel = {{"author", "\"nobody\""}, {"history", "[1e300, {\"a\": null}]"}};
    const NeuralModelRecipe plain = twoUnits({});
    // The extra members leave the size and the seed alone, so the result must equal the model of
    // the plain recipe.
    EXPECT_EQ(modelFromProteusJson(proteusJson(recipe)), neuralModel(plain));
}

// The address space the child may add: plenty for any import of these texts,
// far less than a count in the file would ask for if it were believed.
constexpr rlim_t headroomBytes = rlim_t(256) << 20;

void limitAddressSpaceGrowth() {
    // Stays 0 when the file cannot be opened or read, which ends the child with code 10 instead of
    // importing without a limit.
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    if (pages <= 0) std::_Exit(10);
    // RLIMIT_AS caps the whole address space, not its growth, so what is mapped already is added
    // to the headroom. The first field of statm is that size in pages: 50,000 pages give
    // 204,800,000 + 268,435,456 = 473,235,456 bytes.
    const rlimit limit{static_cast<rlim_t>(pages) * 4096 + headroomBytes, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(11);
}

/// Exits 0 when importing `text` fails with `expected`, and only then.
[[noreturn]] void importUnderALimit(const std::string& text, const ImportError& expected) {
    // Set before the import and after `text` exists, so the text is part of the starting size and
    // the headroom is left for the import.
    limitAddressSpaceGrowth();
    try {
        (void)modelFromProteusJson(text);
    } catch (const ImportError& error) {
        // Each outcome has its own exit code: 0 the expected error, 1 another import error, 2
        // another exception, 3 an import that succeeded; 10 and 11 mean the limit was not set.
        // _Exit leaves at once, without running destructors or exit handlers.
        std::_Exit(error == expected ? 0 : 1);
    } catch (...) {
        // An allocation the limit refuses arrives here as std::bad_alloc.
        std::_Exit(2);
    }
    std::_Exit(3);
}

TEST(ProteusModelImporterDeathTest, CountsTheFileClaimsAllocateNothingBeforeTheTensorsConfirmThem) {
    // This style runs the test program anew for each death test instead of carrying on from a
    // fork, so the child does not inherit threads or a grown heap. gtest puts its flags back after
    // the test.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Tiny tensors under huge counts: a count believed would ask for
    // terabytes; the limit makes that fail loudly instead of in swap.
    const std::string tooLarge = proteusJson(twoUnits({{"hidden_size", "1099511627776"}}));
    // The count is refused by itself, before a tensor is looked at: 4·H·H would be 2 to the 82nd,
    // past what 64 bits hold.
    EXPECT_EXIT(importUnderALimit(tooLarge, shape("hidden_size is too large; got 1099511627776")),
                testing::ExitedWithCode(0), "");
    // This count passes the size check, so the row count must catch it: 4·100,000,000 rows
    // claimed, 8 present. Reserving the input weights alone would take 3.2 GB, far over the
    // headroom.
    const std::string large = proteusJson(twoUnits({{"hidden_size", "100000000"}}));
    EXPECT_EXIT(importUnderALimit(large, shape("rec.weight_ih_l0 rows must be 4·hidden (400000000); got 8")),
                testing::ExitedWithCode(0), "");
    // Rows enough, each far too short: the flattening is never reached.
    const std::string shortRows = proteusJson(twoUnits({{"hidden_size", "50000"}}, {{"rec.weight_ih_l0", zeros(200000, 1)},
                                                                               {"rec.weight_hh_l0", zeros(200000, 0)}}));
    // Both tensors have the 4·50,000 = 200,000 rows claimed and the input weights are right, so
    // the check reaches the hidden weights. Reserving 4·H·H doubles before looking at row 0 would
    // ask for 80 GB.
    EXPECT_EXIT(importUnderALimit(shortRows, shape("rec.weight_hh_l0 row 0 must have hidden (50000) columns; got 0")),
                testing::ExitedWithCode(0), "");
}

// ---- The record's own JSON -------------------------------------------------------

TEST(NeuralAmpModelTest, EncodedAndDecodedItIsTheSameRecordWithItsKeysInFieldOrder) {
    for (const int h : {1, 3, 8}) {
        for (const bool residual : {false, true}) {
            SCOPED_TRACE(testing::Message() << "H " << h << (residual ? ", residual" : ""));
            NeuralAmpModel model = neuralModel({.hiddenSize = h, .residual = residual, .seed = 99, .weightScale = 3.0});
            model.weightHH.front() = -0.0;
            // So small that writing a fixed number of decimals would turn it into 0.
            model.denseBias = 1e-300;
            const std::string text = model.toJson();
            EXPECT_EQ(NeuralAmpModel::fromJson(platform::JsonReader::parse(text)), model);
            // The text opens with a brace, so the first key stands at 1 or later and the strict
            // comparison holds from the start.
            std::size_t last = 0;
            for (const char* key : {"\"hiddenSize\"", "\"residual\"", "\"weightIH\"", "\"weightHH\"", "\"biasIH\"",
                                    "\"biasHH\"", "\"denseWeight\"", "\"denseBias\""}) {
                const std::size_t at = text.find(key);
                // Fatal, because npos is the largest size and would pass the order check below as
                // a key that comes last.
                ASSERT_NE(at, std::string::npos) << key;
                EXPECT_GT(at, last) << key << " out of order in " << text.substr(0, 80);
                last = at;
            }
        }
    }
}

TEST(NeuralAmpModelTest, DecodingRefusesABrokenRuleAtItsKeyWithItsDescription) {
    const NeuralAmpModel good = neuralModel({.hiddenSize = 2, .seed = 5});
    struct Case {
        // Both the member that is broken and the path the error must carry.
        const char* key;
        std::string description;
        std::function<void(NeuralAmpModel&)> breakIt;
    };
    // With H = 2 the lengths are 4·2 = 8 and 4·2·2 = 16. The cases that change hiddenSize leave
    // the arrays sized for 2, so the size must be judged before the lengths. For 2 to the 62nd,
    // four times the size is 2 to the 64th, which wraps to 0 in 64 bits; the limit has to be
    // checked before that product is used.
    const std::vector<Case> cases = {
        {"hiddenSize", "hiddenSize must be > 0", [](NeuralAmpModel& m) { m.hiddenSize = 0; }},
        {"hiddenSize", "hiddenSize must be > 0", [](NeuralAmpModel& m) { m.hiddenSize = -2; }},
        {"hiddenSize", "hiddenSize is too large; got 4611686018427387904",
         [](NeuralAmpModel& m) { m.hiddenSize = std::int64_t(1) << 62; }},
        {"weightIH", "weightIH must be 4·hiddenSize (8); got 7", [](NeuralAmpModel& m) { m.weightIH.pop_back(); }},
        {"weightHH", "weightHH must be 4·hiddenSize·hiddenSize (16); got 17",
         [](NeuralAmpModel& m) { m.weightHH.push_back(0.0); }},
        {"biasIH", "biasIH must be 4·hiddenSize (8); got 0", [](NeuralAmpModel& m) { m.biasIH.clear(); }},
        {"biasHH", "biasHH must be 4·hiddenSize (8); got 9", [](NeuralAmpModel& m) { m.biasHH.push_back(1.0); }},
        {"denseWeight", "denseWeight must be hiddenSize (2); got 1", [](NeuralAmpModel& m) { m.denseWeight.pop_back(); }},
        // The first broken rule in field order speaks.
        {"weightIH", "weightIH must be 4·hiddenSize (8); got 9",
         [](NeuralAmpModel& m) { m.weightIH.push_back(0); m.denseWeight.clear(); }},
    };
    for (const Case& c : cases) {
        // A fresh copy each time, so a case carries no fault from the one before.
        NeuralAmpModel broken = good;
        c.breakIt(broken);
        // Written by hand: the encoder refuses a malformed record.
        platform::JsonValue json = platform::JsonValue::object();
        json.set("hiddenSize", broken.hiddenSize);
        json.set("residual", broken.residual);
        const auto array = [](const std::vector<double>& values) {
            platform::JsonValue::Array elements(values.begin(), values.end());
            return platform::JsonValue(std::move(elements));
        };
        json.set("weightIH", array(broken.weightIH));
        json.set("weightHH", array(broken.weightHH));
        json.set("biasIH", array(broken.biasIH));
        json.set("biasHH", array(broken.biasHH));
        json.set("denseWeight", array(broken.denseWeight));
        json.set("denseBias", broken.denseBias);
        // The reader is laid over the document in memory, without a trip through text.
        EXPECT_TRUE(failsWithJsonError([&] { (void)NeuralAmpModel::fromJson(platform::JsonReader(json)); },
                                       JsonError::Kind::invalidValue, c.key, c.description));
    }
}

TEST(NeuralAmpModelTest, DecodingRefusesNumbersThatAreNotFiniteAndTheEncoderNeverWritesThem) {
    // No JSON text holds one (the strict reader refuses 1e999), but a
    // document built in memory may.
    const platform::JsonValue whole = platform::parseJson(neuralModel({.hiddenSize = 1}).toJson());
    const double inf = std::numeric_limits<double>::infinity();
    // With H = 1 each gate array has four values and the dense weight one, so the lengths are
    // right and finiteness is the one rule broken. The bad value moves from place to place, so
    // checking just the first element would not do.
    const std::vector<std::pair<std::string, platform::JsonValue>> cases = {
        {"weightIH", platform::JsonValue::Array{0.0, 0.0, 0.0, inf}},
        {"weightHH", platform::JsonValue::Array{0.0, -inf, 0.0, 0.0}},
        {"biasIH", platform::JsonValue::Array{0.0, 0.0, std::nan(""), 0.0}},
        {"biasHH", platform::JsonValue::Array{inf, 0.0, 0.0, 0.0}},
        {"denseWeight", platform::JsonValue::Array{inf}},
        {"denseBias", platform::JsonValue(-inf)},
    };
    for (const auto& [key, value] : cases) {
        platform::JsonValue broken = whole;
        broken.set(key, value);
        // The bias is a single number and the others are arrays, hence the two wordings.
        const std::string description = key == "denseBias" ? "denseBias must be finite" : key + " must hold finite values";
        EXPECT_TRUE(failsWithJsonError([&] { (void)NeuralAmpModel::fromJson(platform::JsonReader(broken)); },
                                       JsonError::Kind::invalidValue, key, description));
    }
    NeuralAmpModel model = neuralModel({.hiddenSize = 1});
    model.biasHH[2] = std::nan("");
    // The encoder reports the same words as the decoder under a different kind, notFinite in place
    // of invalidValue, and names the array without the index.
    EXPECT_TRUE(failsWithJsonError([&] { (void)model.toJson(); }, JsonError::Kind::notFinite, "biasHH",
                                   "biasHH must hold finite values"));
}

TEST(NeuralAmpModelTest, DecodingNeedsEveryKeyAndTheRightTypes) {
    const platform::JsonValue whole = platform::parseJson(neuralModel({.hiddenSize = 1}).toJson());
    for (const char* key :
         {"hiddenSize", "residual", "weightIH", "weightHH", "biasIH", "biasHH", "denseWeight", "denseBias"}) {
        // One member is taken out of a good document at a time, so no key has a silent default.
        platform::JsonValue missing = whole;
        missing.remove(key);
        EXPECT_TRUE(failsWithJsonError([&] { (void)NeuralAmpModel::fromJson(platform::JsonReader(missing)); },
                                       JsonError::Kind::missingMember, key));
    }
    platform::JsonValue wrong = whole;
    // The length is right and one element is text, so the path must name that element, counted
    // from 0.
    wrong.set("weightHH", platform::JsonValue(platform::JsonValue::Array{1.0, "2", 3.0, 4.0}));
    EXPECT_TRUE(failsWithJsonError([&] { (void)NeuralAmpModel::fromJson(platform::JsonReader(wrong)); },
                                   JsonError::Kind::wrongType, "weightHH[1]"));
    // Back to the good document, or the bad weight would still be in it.
    wrong = whole;
    // A number does not stand in for a boolean here, unlike the skip member of the capture file.
    wrong.set("residual", 1);
    EXPECT_TRUE(failsWithJsonError([&] { (void)NeuralAmpModel::fromJson(platform::JsonReader(wrong)); },
                                   JsonError::Kind::wrongType, "residual"));
}

TEST(NeuralAmpModelDeathTest, TheValidatingFactoryStopsOnAProgrammingError) {
    NeuralAmpModel fields = neuralModel({.hiddenSize = 2});
    EXPECT_EQ(NeuralAmpModel::validated(fields), fields);
    fields.denseWeight.push_back(0.0);
    // The expected text is a regular expression matched against what the child writes to stderr.
    // Without the backslashes the parentheses would form a group and match a bare 2.
    EXPECT_DEATH((void)NeuralAmpModel::validated(fields), "denseWeight must be hiddenSize \\(2\\); got 3");
    // Starts from a good model again, so the extra dense weight is gone. The arrays still fit two
    // units when the size becomes 0, and the size rule must speak before theirs.
    fields = neuralModel({.hiddenSize = 2});
    fields.hiddenSize = 0;
    EXPECT_DEATH((void)NeuralAmpModel::validated(fields), "hiddenSize must be > 0");
}

}  // namespace
}  // namespace fuzzmoor::test
