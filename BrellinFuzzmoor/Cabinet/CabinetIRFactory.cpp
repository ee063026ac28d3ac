#include "BrellinFuzzmoor/Cabinet/CabinetIRFactory.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

namespace fuzzmoor {
namespace {

/// Section frequencies stay below Nyquist by this share of the sample rate.
constexpr double frequencyLimitRatio = 0.49;

struct Voicing {
    double highPass;
    double lowPass;
    std::array<double, 4> peakFrequency;
    std::array<double, 4> peakGainDB;
};

// One row per cabinet voice, in case order: Hz and dB.
constexpr std::array<Voicing, CabinetVoice::caseCount> voicings{{
    {80, 5500, {420, 3000, 4200, 1800}, {1.5, 3, 2, -3}},
    {95, 4500, {700, 2500, 3800, 1600}, {-2, 4, 3, -4}},
    {90, 3800, {500, 2200, 3500, 1500}, {2, 2, 1.5, -2.5}},
    {100, 4000, {900, 3200, 3800, 1700}, {2, 5, 3, -5}},
    {70, 6000, {450, 3500, 5000, 2000}, {-1, 2, 1.5, -2}},
    {85, 6500, {550, 3800, 5200, 2100}, {1, 4, 3, -2}},
    {45, 9000, {300, 4000, 6000, 2000}, {0, 1, 0.5, 0}},
    {180, 3000, {900, 2400, 2600, 1200}, {4, 1, 2, -1}},
}};

// The cabinet sections' bandwidths: alpha = sin(w0) / divisor. The two
// low-pass divisors are 2Q of a fourth-order Butterworth's two sections.
constexpr double highPassDivisor = 1.414;
constexpr std::array<double, 2> lowPassDivisors{1.082392200292394, 2.613125929752754};
constexpr std::array<double, 4> peakDivisors{2.4, 2.4, 4.0, 5.0};

using SectionArray = std::array<CabinetSection, CabinetIRFactory::maxSectionCount>;

void requireUsableRate(double sampleRate) {
    // A NaN or infinite rate would make every coefficient, and so the whole response, NaN.
    platform::precondition(std::isfinite(sampleRate) && sampleRate > 0.0,
                           "a cabinet response needs a finite sample rate above 0");
}

/// Designs into `out` and returns how many sections there are.
std::size_t design(CabinetVoice voice, MicVoice mic, double sampleRate, SectionArray& out) {
    const double limit = frequencyLimitRatio * sampleRate;
    std::size_t count = 0;
    auto add = [&](BiquadKind kind, double frequency, auto makeBiquad) {
        const double f = std::min(frequency, limit);
        const double w0 = 2.0 * std::numbers::pi * f / sampleRate;
        out[count++] = CabinetSection{.kind = kind, .frequency = f, .biquad = makeBiquad(w0)};
    };

    const Voicing& v = voicings[voice.index()];
    add(BiquadKind::highPass, v.highPass,
        [](double w0) { return OfflineBiquad::highPass(w0, std::sin(w0) / highPassDivisor); });
    for (double divisor : lowPassDivisors)
        add(BiquadKind::lowPass, v.lowPass,
            [divisor](double w0) { return OfflineBiquad::lowPass(w0, std::sin(w0) / divisor); });
    for (std::size_t i = 0; i < peakDivisors.size(); ++i)
        add(BiquadKind::peaking, v.peakFrequency[i], [&, i](double w0) {
            return OfflineBiquad::peaking(w0, std::sin(w0) / peakDivisors[i], v.peakGainDB[i]);
        });

    for (const MicSection& s : mic.sections()) {
        add(s.kind, s.frequency, [&s](double w0) {
            switch (s.kind) {
                case BiquadKind::highPass: return OfflineBiquad::highPass(w0, std::sin(w0) / (2.0 * s.q));
                case BiquadKind::lowPass: return OfflineBiquad::lowPass(w0, std::sin(w0) / (2.0 * s.q));
                case BiquadKind::peaking: return OfflineBiquad::peaking(w0, std::sin(w0) / (2.0 * s.q), s.gainDB);
                case BiquadKind::lowShelf: return OfflineBiquad::lowShelf(w0, s.gainDB);
                case BiquadKind::highShelf: return OfflineBiquad::highShelf(w0, s.gainDB);
            }
            return OfflineBiquad{};
        });
    }
    return count;
}

/// The cascade's answer to a unit impulse, each sample through every section
/// before the next: the sections' recursions then overlap in the processor
/// instead of waiting on one another. A count known here keeps the states in
/// registers; `Count` 0 runs however many `sections` holds.
template <std::size_t Count>
void runImpulse(std::span<const CabinetSection> sections, std::span<double> out) {
    constexpr std::size_t capacity = Count == 0 ? CabinetIRFactory::maxSectionCount : Count;
    std::array<OfflineBiquad, capacity> cascade;
    const std::size_t count = Count == 0 ? sections.size() : Count;
    for (std::size_t k = 0; k < count; ++k) cascade[k] = sections[k].biquad;
    for (std::size_t n = 0; n < out.size(); ++n) {
        double x = n == 0 ? 1.0 : 0.0;
        for (std::size_t k = 0; k < count; ++k) x = cascade[k].process(x);
        out[n] = x;
    }
}

}  // namespace

std::shared_ptr<brellin::BrellinBuffer> CabinetIRFactory::makeIR(CabinetVoice voice, MicVoice mic, double sampleRate,
                                                                 std::int64_t frames) {
    // The buffer first: its own precondition refuses a frame count below 1
    // before anything is sized by it.
    auto buffer = std::make_shared<brellin::BrellinBuffer>(frames, 1);
    requireUsableRate(sampleRate);

    SectionArray sections;
    const std::size_t sectionCount = design(voice, mic, sampleRate, sections);

    std::vector<double> samples(static_cast<std::size_t>(frames));
    switch (sectionCount) {
        case 7: runImpulse<7>(sections, samples); break;
        case 9: runImpulse<9>(sections, samples); break;
        case 10: runImpulse<10>(sections, samples); break;
        default: runImpulse<0>(std::span(sections.data(), sectionCount), samples); break;
    }

    double peak = 0.0;
    for (double x : samples) peak = std::max(peak, std::fabs(x));
    if (peak > 0.0) {
        // One reciprocal, then a product per sample: the peak lands on peak × (1/peak).
        const double scale = 1.0 / peak;
        for (double& x : samples) x *= scale;
    }

    buffer->setRangeValues(samples, 0);
    buffer->setSampleRate(sampleRate);
    return buffer;
}

std::vector<CabinetSection> CabinetIRFactory::sections(CabinetVoice voice, MicVoice mic, double sampleRate) {
    requireUsableRate(sampleRate);
    SectionArray designed;
    const std::size_t count = design(voice, mic, sampleRate, designed);
    return {designed.begin(), designed.begin() + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace fuzzmoor
