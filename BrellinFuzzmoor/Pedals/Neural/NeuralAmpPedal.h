#pragma once
// Plays a neural capture of an amplifier or pedal: the LSTM model in the file
// the pedal's resource path names, run on the guitar signal with a Gain knob
// in front.
//
// The registry does not list this kind, so the palette never offers it and a
// saved rig holding one meets the unknown-type rule; the pedal face and the
// tests make it directly.
//
// The model file is outside input: a path saved in a shared rig may name a
// FIFO, a device, a huge file or a hostile one. It is read as a regular file
// of at most 16 MiB and checked throughout by the importer. When it cannot be
// played, the pedal passes the guitar through (the wet signal is the dry
// input), says why in one log line and one message-centre warning, and keeps
// its resource path as it was: a rebuild tries the file again.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Generators/Neural/NeuralAmpModel.h"

#include <cstddef>
#include <optional>
#include <string>

namespace fuzzmoor {

class NeuralAmpPedal final : public Pedal {
public:
    /// The largest model file read: a one-layer capture of 64 units is under
    /// half a megabyte of JSON. It bounds both the read and the parse, which
    /// run on the main thread during a board rebuild.
    static constexpr std::size_t maxModelFileBytes = std::size_t(16) << 20;

    /// The last model read and the exact path text it was read from.
    struct LoadedModel {
        std::string path;
        brellin::NeuralAmpModel model;
    };

    NeuralAmpPedal(int inputBus, int outputBus);

    bool showsMixControl() const override { return false; }
    std::string summary() const override;
    std::vector<PedalKnob> effectKnobs() const override;
    /// Main thread (the graph build): with a resource path, the model is taken
    /// from the cache when the path text matches it exactly, else read and
    /// imported here; the result is an LSTMAmp on input × gain. Without a path,
    /// or when the model cannot be had, `input` itself.
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    /// None until a model file was read; a failed read leaves it as it was.
    const std::optional<LoadedModel>& loadedModel() const { return _loadedModel; }

    /// Scales the signal into the network, not its output.
    brellin::UIParam gain{this, "gain", 1.0};

    const PedalRange gainRange{0.25, 4.0};

private:
    /// The model for `path`, from the cache or the file; null, reported, when
    /// the file cannot be read or imported.
    const brellin::NeuralAmpModel* modelFor(const std::string& path);

    std::optional<LoadedModel> _loadedModel;
};

}  // namespace fuzzmoor
