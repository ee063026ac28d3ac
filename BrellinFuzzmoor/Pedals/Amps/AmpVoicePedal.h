#pragma once
// The base of every amplifier model: one fixed tube-amp chain that a model
// changes through a few hooks and its initial values.
//
//   input -> inputShaping -> preampStage -> tone stack -> onboardEffects
//         -> powerAmpStage (push-pull pair) -> shapeVoice -> applySag
//         -> cabinet (convolution, or nothing at "None (direct)")
//         -> outputLimit (output triode, then a hard ceiling at 1)
//
// Gain, Bass, Mid, Treble, Cab and the advanced Sag, Bias and Bias X are
// shared by every model; a model adds its signature knobs, switches and
// voicings. Cab (and a model's Channel switch) decide the graph's shape, so
// they are read only while building and the board rebuilds the pedal when
// they change; every other control is a live node input.
//
// Every hook below is graph-build only: the pedal's build() reaches them
// through effect(), on the main thread, never a constructor. Each call makes
// new generators with their own state. They are public so a test can pull
// what one returns on the generator harness.
//
// A model's constructor names itself to its base, then writes its own initial
// values into the inherited parameters through their nodes.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Generators/Math/OptionKinds.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor {

class AmpVoicePedal : public Pedal {
public:
    struct Parameters {
        /// The model's display name, which is also its registry key.
        std::string name;
        int inputBus = 0;
        int outputBus = 0;
    };

    /// Amps are fully wet: their face shows no Mix knob.
    explicit AmpVoicePedal(const Parameters& parameters);

    // ---- Live parameters, in their saved order --------------------------------

    /// Preamp dial 1...11; 6.27 drives the preamp with about 6.
    brellin::UIParam gain{this, "gain", 6.27};
    brellin::UIParam bass{this, "bass", 0.5};
    brellin::UIParam mid{this, "mid", 0.5};
    brellin::UIParam treble{this, "treble", 0.6};
    /// A cabinet voice's index 0...7, or 8 for no cabinet.
    brellin::UIParam cab{this, "cab", 0.0};
    /// Depth of the supply sag, 0...1.
    brellin::UIParam sag{this, "sag", 0.0};
    /// Power-amp bias, 0...1 with 0.5 the centre.
    brellin::UIParam bias{this, "bias", 0.5};
    /// Imbalance between the two power-amp halves, 0...1.
    brellin::UIParam biasX{this, "biasX", 0.0};

    // ---- Tuning ----------------------------------------------------------------

    static constexpr double preampBias = 0.2;
    static constexpr int preampOversample = 4;
    static constexpr double leadBias = 0.15;
    static constexpr double switchOffValue = 0.0;
    static constexpr double switchOnValue = 1.0;
    /// "Off" and "On", the options of every on/off switch of an amp.
    static std::vector<PedalSwitch::Option> offOnOptions() { return {{"Off", switchOffValue}, {"On", switchOnValue}}; }
    static constexpr double dialMin = 1.0;
    static constexpr double dialMax = 11.0;
    static constexpr double dialDriveMin = 1.0;
    static constexpr double dialDriveMax = 30.0;
    static constexpr double powerAmpDrive = 1.5;
    static constexpr double coldPowerAmpBias = -0.25;
    static constexpr double hotPowerAmpBias = 0.25;
    static constexpr double biasXMaxSpread = 0.35;
    static constexpr double powerAmpHalfBlend = 0.5;
    static constexpr double sagAttackSeconds = 0.02;
    static constexpr double sagReleaseSeconds = 0.3;
    static constexpr double sagGainFloor = 0.15;
    static constexpr double cabinetMix = 1.0;
    static constexpr double outputStageDrive = 1.0;
    static constexpr double outputStageBias = 0.0;
    static constexpr int outputStageOversample = 2;
    static constexpr double outputCeiling = 1.0;
    static constexpr PedalRange gainRange{1.0, 11.0};
    static constexpr PedalRange toneRange{0.0, 1.0};
    static constexpr PedalRange signatureRange{0.0, 1.0};

    /// The Cab value of the last stop, "None (direct)".
    static constexpr std::size_t noCabinetStop = 8;
    /// Convolution partition: the wet graph's latency with a cabinet.
    static constexpr int cabinetPartitionSize = 256;

    /// Every amp's Cab stops: the eight cabinet voices by index, then "None
    /// (direct)". Made once per process, on first use, from any thread.
    static const std::vector<PedalSelectorKnob::Stop>& cabStops();

    // ---- What the pedal base asks ---------------------------------------------

    std::string summary() const final { return summaryText(); }
    bool showsMixControl() const final { return false; }
    int widthUnits() const final { return 2; }
    /// Gain, Bass, Mid, Treble, then the model's signature knobs.
    std::vector<PedalKnob> effectKnobs() const final;
    /// "Cab", rebuilding.
    std::vector<PedalSelectorKnob> effectSelectors() const final;
    /// "Sag", "Bias", "Bias X".
    std::vector<PedalKnob> advancedKnobs() const final;
    /// preCabinetCore, then cabinet, then outputLimit. Passes on the
    /// convolution's error when its transform cannot be planned.
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    // ---- What a model answers ----------------------------------------------------

    virtual brellin::ToneStackModel toneStackModel() const { return brellin::ToneStackModel::fender; }
    virtual std::string summaryText() const { return "Tube amp."; }
    /// Knobs after Treble on the face (Presence, Master, Cut and the like).
    virtual std::vector<PedalKnob> signatureKnobs() const { return {}; }
    /// Oversampling of each power-amp half: 2 or 4.
    virtual int powerAmpOversample() const { return 2; }

    // ---- The chain's hooks (graph-build only) ----------------------------------

    /// After the power amp: presence, depth, cut or EQ. The base passes through.
    virtual brellin::ValidGeneratorInput shapeVoice(const brellin::ValidGeneratorInput& input);
    /// On the raw input: a bright switch or a tight filter. The base passes through.
    virtual brellin::ValidGeneratorInput inputShaping(const brellin::ValidGeneratorInput& input);
    /// After the tone stack: reverb, tremolo, vibrato or a limiter. The base passes through.
    virtual brellin::ValidGeneratorInput onboardEffects(const brellin::ValidGeneratorInput& input);
    /// One triode driven by Gain through taperedDrive, biased 0.2, at 4x.
    virtual brellin::ValidGeneratorInput preampStage(const brellin::ValidGeneratorInput& input);
    /// A dial's 1...11 onto a drive of 1...30, exponentially and unclamped.
    virtual brellin::ValidGeneratorInput taperedDrive(const brellin::ValidGeneratorInput& dial);
    /// The drive of each power-amp half: 1.5 in the base.
    virtual brellin::ValidGeneratorInput powerAmpDriveInput();
    /// Bias 0...1 onto -0.25...0.25, unclamped.
    virtual brellin::ValidGeneratorInput powerAmpBiasInput();
    /// Two triodes on the same signal, biased apart by Bias X, averaged.
    virtual brellin::ValidGeneratorInput powerAmpStage(const brellin::ValidGeneratorInput& input);
    /// The input times a gain that the input's own envelope pulls down by Sag,
    /// never below 0.15.
    virtual brellin::ValidGeneratorInput applySag(const brellin::ValidGeneratorInput& input);
    /// The chain from the input through applySag.
    virtual brellin::ValidGeneratorInput preCabinetCore(const brellin::ValidGeneratorInput& input);
    /// Cab, read now, stands at "None (direct)". A non-finite Cab does not.
    virtual bool isCabinetBypassed() const;
    /// The input convolved with the Cab voice's response, made now at the
    /// pedal's sample rate; the input itself at "None (direct)".
    virtual brellin::ValidGeneratorInput cabinet(const brellin::ValidGeneratorInput& input);
    /// The output triode, then a hard clip to -1...1.
    virtual brellin::ValidGeneratorInput outputLimit(const brellin::ValidGeneratorInput& input);

protected:
    // ---- Building blocks the models share (graph-build only) -------------------

    /// A high shelf that an Off/On switch (0 or 1) takes from flat to `gainDb`.
    struct SwitchedShelf {
        std::shared_ptr<brellin::UIParamNode> toggle;
        double freqHz = 0.0;
        double gainDb = 0.0;
        double slope = 0.0;
    };
    brellin::ValidGeneratorInput switchedShelf(const brellin::ValidGeneratorInput& input,
                                               const SwitchedShelf& shelf) const;

    /// A shelf whose gain a 0...1 knob maps linearly onto `gainDb`.
    struct KnobShelf {
        enum class Kind { low, high };
        Kind kind = Kind::high;
        std::shared_ptr<brellin::UIParamNode> knob;
        double freqHz = 0.0;
        PedalRange gainDb;
        double slope = 0.0;
    };
    brellin::ValidGeneratorInput knobShelf(const brellin::ValidGeneratorInput& input, const KnobShelf& shelf) const;

    /// A power-amp drive that a 0...1 Master maps linearly onto `drive`.
    brellin::ValidGeneratorInput masterVolume(const std::shared_ptr<brellin::UIParamNode>& master,
                                              PedalRange drive) const;

    /// The base preamp triode, then, when the Channel node reads `threshold`
    /// or more now, a second triode driven by its Drive dial.
    struct SecondStage {
        std::shared_ptr<brellin::UIParamNode> channel;
        std::shared_ptr<brellin::UIParamNode> drive;
        double bias = 0.0;
        double threshold = 0.5;
    };
    brellin::ValidGeneratorInput secondPreampStage(const brellin::ValidGeneratorInput& input,
                                                   const SecondStage& stage);

    /// The input times a sine whose swing is intensity x enabled: between
    /// 1 - intensity and 1 when enabled, a steady 1 when not.
    struct Tremolo {
        brellin::ValidGeneratorInput speedHz;
        brellin::ValidGeneratorInput intensity;
        brellin::ValidGeneratorInput enabled;
    };
    brellin::ValidGeneratorInput ampTremolo(const brellin::ValidGeneratorInput& input, const Tremolo& tremolo) const;

    /// The amps' spring tank, mono, 5 ms pre-delay; `mix` its wet share.
    brellin::ValidGeneratorInput ampSpringReverb(const brellin::ValidGeneratorInput& input,
                                                 const brellin::ValidGeneratorInput& mix) const;

    static constexpr double springDecaySeconds = 2.0;
    static constexpr double springTension = 0.5;
    static constexpr double springDamping = 0.3;
    static constexpr double springPreDelaySeconds = 0.005;
    static constexpr double tremoloSwingShare = 0.5;
    static constexpr int secondStageOversample = 4;
};

}  // namespace fuzzmoor
