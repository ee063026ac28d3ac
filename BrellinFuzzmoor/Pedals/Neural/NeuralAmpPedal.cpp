#include "BrellinFuzzmoor/Pedals/Neural/NeuralAmpPedal.h"

#include "BrellinFuzzmoor/Pedals/PedalType.h"

#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Neural/LSTMAmp.h"
#include "BrellinSynth/Generators/Neural/ProteusModelImporter.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "Platform/Log.h"
#include "Platform/OutsideFile.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <utility>

namespace fuzzmoor {

namespace {

/// One line on the log and one warning in the message centre, with the same text.
void reportLoadFailure(const std::string& path, const std::string& reason) {
    const std::string text = "[NeuralAmpPedal] model load failed: " + path + ": " + reason;
    platform::logLine(text);
    brellin::BrellinMessageCenter::shared().warning(text, "NeuralAmpPedal");
}

}  // namespace

NeuralAmpPedal::NeuralAmpPedal(int inputBus, int outputBus)
    : Pedal({.name = PedalType::neuralAmp.rawValue(), .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string NeuralAmpPedal::summary() const {
    return "Plays a neural amp/pedal capture (GuitarML Proteus / NeuralPi model).";
}

std::vector<PedalKnob> NeuralAmpPedal::effectKnobs() const { return {{"Gain", gain.node(), gainRange}}; }

brellin::ValidGeneratorInput NeuralAmpPedal::effect(const brellin::ValidGeneratorInput& input) {
    const std::optional<std::string>& path = resourcePath();
    if (!path) return input;
    const brellin::NeuralAmpModel* model = modelFor(*path);
    if (model == nullptr) return input;
    using brellin::operator*;
    return std::make_shared<brellin::LSTMAmp::Audio>(
        brellin::LSTMAmp::Parameters{.input = input * gain.node(), .model = *model});
}

const brellin::NeuralAmpModel* NeuralAmpPedal::modelFor(const std::string& path) {
    if (_loadedModel && _loadedModel->path == path) return &_loadedModel->model;
    // The path is only ever opened as a file: never run, expanded or joined.
    try {
        const std::string bytes = platform::readOutsideFile(std::filesystem::path(path), maxModelFileBytes);
        brellin::NeuralAmpModel model = brellin::ProteusModelImporter::modelFromProteusJson(bytes);
        _loadedModel = LoadedModel{path, std::move(model)};
        return &_loadedModel->model;
    } catch (const platform::OutsideFileError& error) {
        reportLoadFailure(path, error.detail());
    } catch (const std::exception& error) {
        // The importer's and the JSON reader's errors, and whatever a hostile
        // file makes the parse run out of: the board plays on regardless.
        reportLoadFailure(path, error.what());
    }
    return nullptr;
}

}  // namespace fuzzmoor
