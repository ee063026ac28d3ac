#pragma once
// The seed constants of every noise class, and the rule that turns a seed
// into a starting state. Each class and each of its two rates salts the seed
// with a constant of its own (K), so one seed gives unrelated sequences in
// different noises and in the audio and control form of one noise, while the
// same seed always replays the same sequence. A seed of 0 takes a fixed
// replacement (Z) instead, because a xorshift state of 0 never leaves 0.
//
// The whole family is listed here, also the classes not built yet, so their
// constants are fixed in one place and checked once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brellin {

enum class NoiseForm : std::uint8_t { audio, control };

/// In the order of `noiseSeedTable`.
enum class NoiseClass : std::uint8_t {
    whiteNoise,
    pinkNoise,
    brownNoise,
    grayNoise,
    clipNoise,
    dust,
    dust2,
    aLaplaceNoise,
    arcsinNoise,
    betaRandNoise,
    cauchyNoise,
    expRandNoise,
    exponentialNoise,
    gammaNoise,
    gaussNoise,
    hcosNoise,
    hpRandNoise,
    laplaceNoise,
    logisticNoise,
    lpRandNoise,
    meanRandNoise,
    poissonNoise,
    uniformNoise,
    lfStepNoise,
    lfLineNoise,
    lfCurveNoise,
};

struct NoiseSeedConstants {
    /// K: XORed into every non-zero seed.
    std::uint64_t salt;
    /// Z: the starting state for a seed of 0.
    std::uint64_t zeroSeedReplacement;
};

struct NoiseSeedRow {
    NoiseClass noiseClass;
    std::string_view name;
    NoiseSeedConstants audio;
    NoiseSeedConstants control;
};

inline constexpr std::array<NoiseSeedRow, 26> noiseSeedTable{{
    {NoiseClass::whiteNoise, "WhiteNoise", {0xa11000015a5a3c3cULL, 0x7fbdbeee90a42f0bULL}, {0xa5a5a5a5a5a5a5a5ULL, 0x7b081b4a6f5bb692ULL}},
    {NoiseClass::pinkNoise, "PinkNoise", {0xa11000025a5a3c3cULL, 0x7fbdbeed90a42f0bULL}, {0x9696969669696969ULL, 0x483b2879a3977a5eULL}},
    {NoiseClass::brownNoise, "BrownNoise", {0xa11000055a5a3c3cULL, 0x7fbdbeea90a42f0bULL}, {0xb4b4b4b44b4b4b4bULL, 0x6a190a5b81b5587cULL}},
    {NoiseClass::grayNoise, "GrayNoise", {0xa11000035a5a3c3cULL, 0x7fbdbeec90a42f0bULL}, {0xc3c3c3c33c3c3c3cULL, 0x1d6e7d2cf6c22f0bULL}},
    {NoiseClass::clipNoise, "ClipNoise", {0xa11000045a5a3c3cULL, 0x7fbdbeeb90a42f0bULL}, {0xd2d2d2d22d2d2d2dULL, 0x0c7f6c3de7d33e1aULL}},
    {NoiseClass::dust, "Dust", {0xa11000065a5a3c3cULL, 0x7fbdbee990a42f0bULL}, {0xe1e1e1e11e1e1e1eULL, 0x3f4c5f0ed4e00d29ULL}},
    {NoiseClass::dust2, "Dust2", {0xa11000075a5a3c3cULL, 0x7fbdbee890a42f0bULL}, {0xf0f0f0f00f0f0f0fULL, 0x2e5d4e1fc5f11c38ULL}},
    {NoiseClass::aLaplaceNoise, "ALaplaceNoise", {0xf1e2d3c4b5a69788ULL, 0x2f4f6d2b7f5884bfULL}, {0x0f1e2d3c4b5a6978ULL, 0xd1b393d381a47a4fULL}},
    {NoiseClass::arcsinNoise, "ArcsinNoise", {0x2222333344445555ULL, 0xfc8f8ddc8eba4662ULL}, {0x66778899aabbccddULL, 0xb8da36766045dfeaULL}},
    {NoiseClass::betaRandNoise, "BetaRandNoise", {0x5a5aa5a53c3cc3c3ULL, 0x84f71b4af6c2d0f4ULL}, {0xa5a55a5ac3c33c3cULL, 0x7b08e4b5093d2f0bULL}},
    {NoiseClass::cauchyNoise, "CauchyNoise", {0x777788889999aaaaULL, 0xa9da36675367b99dULL}, {0xbbbbaaaa99998888ULL, 0x6516144553679bbfULL}},
    {NoiseClass::expRandNoise, "ExpRandNoise", {0x4444555566667777ULL, 0x9ae9ebbaac986440ULL}, {0x88889999aaaabbbbULL, 0x562527766054a88cULL}},
    {NoiseClass::exponentialNoise, "ExponentialNoise", {0x987654321000fedcULL, 0x46dbeadddafeedebULL}, {0xbbbbccccddddeeeeULL, 0x651672231723fdd9ULL}},
    {NoiseClass::gammaNoise, "GammaNoise", {0xcafebabe12345678ULL, 0x14530451d8ca454fULL}, {0xdead1234cafe5678ULL, 0x0000acdb0000454fULL}},
    {NoiseClass::gaussNoise, "GaussNoise", {0x1111222233334444ULL, 0xcfbc9ccdf9cd5773ULL}, {0xaaaabbbbccccddddULL, 0x740705540632ceeaULL}},
    {NoiseClass::hcosNoise, "HcosNoise", {0xa1b2c3d4e5f60718ULL, 0x7f1f7d3b2f08142fULL}, {0x18293a4b5c6d7e8fULL, 0xc68484a496936db8ULL}},
    {NoiseClass::hpRandNoise, "HpRandNoise", {0x2468ace01357bdf9ULL, 0xfac5120fd9a9aeceULL}, {0x02468ace13579bdfULL, 0xdceb3421d9a988e8ULL}},
    {NoiseClass::laplaceNoise, "LaplaceNoise", {0x1a2b3c4d5e6f7a8bULL, 0xc48682a2949169bcULL}, {0x9c8d7e6f5a4b3c2dULL, 0x4220c08090b52f1aULL}},
    {NoiseClass::logisticNoise, "LogisticNoise", {0xbeeff00dfacecafeULL, 0x60424ee23030d9c9ULL}, {0xfeedfacebabe1234ULL, 0x2040442170400103ULL}},
    {NoiseClass::lpRandNoise, "LpRandNoise", {0x13572468abcdef01ULL, 0xcdfa9a876133fc36ULL}, {0xfedcba9876543210ULL, 0x20710477bcaa2127ULL}},
    {NoiseClass::meanRandNoise, "MeanRandNoise", {0x3579bdf12468ace0ULL, 0xebd4031eee96bfd7ULL}, {0xc3c33c3ca5a55a5aULL, 0x1d6e82d36f5b496dULL}},
    {NoiseClass::poissonNoise, "PoissonNoise", {0x1234abcd5678ef90ULL, 0xcc9915229c86fca7ULL}, {0xeeeeffff00001111ULL, 0x30434110cafe0226ULL}},
    {NoiseClass::uniformNoise, "UniformNoise", {0xaaaa1111bbbb2222ULL, 0x7407affe71453115ULL}, {0x5555cccc6666ddddULL, 0x8bf87223ac98ceeaULL}},
    {NoiseClass::lfStepNoise, "LFStepNoise", {0x123456789abcdef0ULL, 0xcc99e8975042cdc7ULL}, {0x0f0f0f0ff0f0f0f0ULL, 0xd1a2b1e03a0ee3c7ULL}},
    {NoiseClass::lfLineNoise, "LFLineNoise", {0xd9c8b7a695847362ULL, 0x076509495f7a6055ULL}, {0x7a89bc9dde0fe102ULL, 0xa424027214f1f235ULL}},
    {NoiseClass::lfCurveNoise, "LFCurveNoise", {0x4b2c3a1d8e7f6d5cULL, 0x958184f244817e6bULL}, {0xb4d2e1f045236789ULL, 0x6a7f5f1f8fdd74beULL}},
}};

constexpr bool noiseSeedTableFollowsTheEnumeration() {
    for (std::size_t i = 0; i < noiseSeedTable.size(); ++i)
        if (static_cast<std::size_t>(noiseSeedTable[i].noiseClass) != i) return false;
    return true;
}
static_assert(noiseSeedTableFollowsTheEnumeration(), "a noise class must index its own row");

constexpr bool noiseSeedTableHasNoZeroConstant() {
    for (const NoiseSeedRow& row : noiseSeedTable)
        if (row.audio.salt == 0 || row.audio.zeroSeedReplacement == 0 || row.control.salt == 0 ||
            row.control.zeroSeedReplacement == 0)
            return false;
    return true;
}
static_assert(noiseSeedTableHasNoZeroConstant(), "a zero constant could start a noise in the stuck state 0");

constexpr NoiseSeedConstants noiseSeedConstants(NoiseClass noiseClass, NoiseForm form) {
    const NoiseSeedRow& row = noiseSeedTable[static_cast<std::size_t>(noiseClass)];
    return form == NoiseForm::audio ? row.audio : row.control;
}

/// The starting state for `seed`: Z for 0, K when the seed equals K (the salt
/// would cancel it to 0), else seed XOR K. Never 0, since no row has a zero K or Z.
constexpr std::uint64_t noiseStartingState(std::uint64_t seed, NoiseSeedConstants constants) {
    if (seed == 0) return constants.zeroSeedReplacement;
    const std::uint64_t salted = seed ^ constants.salt;
    return salted == 0 ? constants.salt : salted;
}

}  // namespace brellin
