#pragma once
// Scanned synthesis: a closed ring of M masses joined by springs moves slowly
// under an excitation force on one mass, the springs' stiffness, damping and a
// pull toward rest, one integration step per compute; at audio rate the
// ring's displacement is read as a wavetable at the scan frequency.
//
//   auto ring = std::make_shared<ScannedSynthesizer::Audio>(ScannedSynthesizer::Parameters{
//       .freq = 220.0, .massCount = 128, .stiffness = 0.5, .damping = 0.1,
//       .interpolation = TableInterpolation::cubic, .shape = ScannedSynthesizerShape::gaussian});
//
// The step is semi-implicit Euler with Δt = blockSize / sampleRate (given when
// built: builders pass the engine's block and rate), whatever length a compute
// has, so the ring moves once per compute: a block pulled in two pieces steps
// it twice. The scan reads the engine's rate on every call. A large stiffness
// or centring force makes the step unstable; a ring whose positions or
// velocities leave ±1e100 (or turn NaN) returns to its starting shape at rest
// rather than put infinities on the bus. A frequency that is not finite adds
// nothing to the scan position, and any position is wrapped into the ring.
#include "BrellinSynth/Generators/Math/OptionKinds.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <vector>

namespace brellin {

/// The ring's starting displacement.
enum class ScannedSynthesizerShape : std::uint8_t {
    gaussian,  ///< exp(-(i - M/2)^2 / (2 sigma^2)), sigma = 0.15 M
    sine,      ///< sin(2 pi i / M)
    impulse,   ///< 1 at the excitation index, 0 elsewhere
    zeros,
};

}  // namespace brellin

namespace brellin::ScannedSynthesizer {

inline constexpr int largestMassCount = 1024;
inline constexpr int defaultMassCount = 64;

struct Parameters {
    /// Force on the excitation mass, read once per compute.
    ValidGeneratorInput excitation = 0.0;
    /// Hz: how many times a second the scan runs round the ring.
    ValidGeneratorInput freq = 220.0;
    /// M, a power of two from 4 to 1024 (others stop the program).
    int massCount = defaultMassCount;
    /// Spring constant between neighbours, read once per compute.
    ValidGeneratorInput stiffness = 0.1;
    /// Velocity damping, read once per compute.
    ValidGeneratorInput damping = 0.0;
    /// Pull of each mass toward rest, read once per compute.
    ValidGeneratorInput centeringForce = 0.0;
    /// Hz, which with the block size sets the step.
    double sampleRate = 48000.0;
    /// The mass the excitation drives, 0 ... M - 1 (others stop the program).
    int excitationIndex = 0;
    TableInterpolation interpolation = TableInterpolation::linear;
    ScannedSynthesizerShape shape = ScannedSynthesizerShape::gaussian;
    /// Samples per compute the ring is stepped for.
    int blockSize = 512;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// One output channel. Excitation, stiffness, damping and centring force
/// take a generator's last sample of the compute (its floatValue for a
/// compute of 0 samples or a pull without a channel); the frequency is read
/// sample by sample from a generator (0 past a short pull, 0 throughout
/// without a channel), otherwise once per compute.
class Audio final : public AudioGenerator {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    int massCount() const noexcept { return static_cast<int>(_positions.size()); }
    const std::vector<double>& positions() const noexcept { return _positions; }
    const std::vector<double>& velocities() const noexcept { return _velocities; }
    /// Scan position in masses, within 0 ... M.
    double phase() const noexcept { return _phase; }
    double stepSeconds() const noexcept { return _dtPerBlock; }

    /// Positions and velocities beyond this (or NaN) send the ring back to
    /// its starting shape.
    static constexpr double ringLimit = 1e100;

private:
    void applyShape(ScannedSynthesizerShape shape);
    void step(double excitation, double stiffness, double damping, double centering) noexcept;

    ValidGeneratorInput _excitation;
    bool _excitationIsGenerator;
    ValidGeneratorInput _freq;
    bool _freqIsGenerator;
    ValidGeneratorInput _stiffness;
    bool _stiffnessIsGenerator;
    ValidGeneratorInput _damping;
    bool _dampingIsGenerator;
    ValidGeneratorInput _centeringForce;
    bool _centeringForceIsGenerator;
    double _massCountFloat;
    int _excitationIndex;
    TableInterpolation _interpolation;
    double _dtPerBlock;
    std::vector<double> _positions;
    std::vector<double> _velocities;
    std::vector<double> _accelerations;
    std::vector<double> _startingPositions;
    double _phase = 0.0;
    MulAddSpec _mulAdd;
};

}  // namespace brellin::ScannedSynthesizer
