#pragma once
// The weights of a one-layer LSTM capture of an amplifier or pedal, flattened
// as LSTMAmp reads them. The 4H gate rows are four blocks of H: input gate,
// forget gate, cell candidate, output gate.
//
//   NeuralAmpModel model = NeuralAmpModel::validated({.hiddenSize = 8, .weightIH = ..., ...});
//   std::string text = model.toJson();
//   NeuralAmpModel again = NeuralAmpModel::fromJson(platform::JsonReader::parse(text));
//
// A record made by validated(), the importer or the decoder is well formed
// (problem() is none); a caller that edits the fields afterwards keeps that
// true itself.
#include "Platform/JsonForward.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brellin {

struct NeuralAmpModel {
    /// H, at least 1.
    std::int64_t hiddenSize = 0;
    /// The input sample is added to the network's output.
    bool residual = false;
    /// 4H: the input weight of each gate row.
    std::vector<double> weightIH = {};
    /// 4H·H, row-major: the weight from hidden unit j to gate row r is at r·H + j.
    std::vector<double> weightHH = {};
    /// 4H each; kept apart, as the capture has them (LSTMAmp adds them).
    std::vector<double> biasIH = {};
    std::vector<double> biasHH = {};
    /// H: the dense output layer.
    std::vector<double> denseWeight = {};
    double denseBias = 0.0;

    /// A rule the fields break: the field's key and what is wrong with it.
    struct Problem {
        std::string key;
        std::string description;
        /// A value that is NaN or infinite, rather than a size.
        bool notFinite = false;

        friend bool operator==(const Problem&, const Problem&) = default;
    };

    /// Whether 4H and 4H·H fit a signed 64-bit count (H of 1 or more).
    static bool hiddenSizeFits(std::int64_t hiddenSize);

    /// The first rule the fields break, in field order: the hidden size, each
    /// array's length, then each value finite. None for a well-formed record.
    std::optional<Problem> problem() const;

    /// `fields` as they are, once checked: a broken rule stops the program
    /// (a programming error; the importer and the decoder check first).
    static NeuralAmpModel validated(NeuralAmpModel fields);

    /// The record's own JSON text: one object with the keys "hiddenSize",
    /// "residual", "weightIH", "weightHH", "biasIH", "biasHH", "denseWeight",
    /// "denseBias" in that order, the arrays flat. A malformed record stops the
    /// program; a value that is not finite throws platform::JsonError
    /// (notFinite) at its key, as every writer refuses one.
    std::string toJson() const;
    /// Reads that form: all eight keys are required, read in that order, and
    /// the record is then checked. Throws platform::JsonError: the reader's
    /// own for a missing key or a wrong type, invalidValue at the key for a
    /// broken rule, with problem()'s description.
    static NeuralAmpModel fromJson(const platform::JsonReader& reader);

    friend bool operator==(const NeuralAmpModel&, const NeuralAmpModel&) = default;
};

}  // namespace brellin
