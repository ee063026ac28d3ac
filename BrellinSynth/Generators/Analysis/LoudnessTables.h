#pragma once
// The tables of Zwicker's stationary loudness procedure, as published in
// DIN 45631 / ISO 532B (ISO 532-1:2017 annex A), under the standard's names.
// They are the standard's values, transcribed and checked against it: not
// ours to tune. LoudnessBandCore reads them.
namespace brellin::loudness {

/// Nominal centre frequencies of the 28 third-octave bands, 25 Hz ... 12.5 kHz.
inline constexpr double thirdOctaveCentres[28] = {
    25,  31.5, 40,  50,  63,   80,   100,  125,  160,  200,  250,  315,  400,   500,
    630, 800,  1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500};

/// RAP: upper levels (dB) of the ranges of the low-frequency correction.
inline constexpr double RAP[8] = {45, 55, 65, 71, 80, 90, 100, 120};

/// DLL: level corrections (dB) of the third-octave bands 25 Hz ... 250 Hz,
/// row j for the range RAP[j].
inline constexpr double DLL[8][11] = {
    {-32, -24, -16, -10, -5, 0, -7, -3, 0, -2, 0},
    {-29, -22, -15, -10, -4, 0, -7, -2, 0, -2, 0},
    {-27, -19, -14, -9, -4, 0, -6, -2, 0, -2, 0},
    {-25, -17, -12, -9, -3, 0, -5, -2, 0, -2, 0},
    {-23, -16, -11, -7, -3, 0, -4, -1, 0, -1, 0},
    {-20, -14, -10, -6, -3, 0, -4, -1, 0, -1, 0},
    {-18, -12, -9, -6, -2, 0, -3, -1, 0, -1, 0},
    {-15, -10, -8, -4, -2, 0, -3, -1, 0, -1, 0},
};

/// LTQ: threshold in quiet (dB) of the 20 critical bands.
inline constexpr double LTQ[20] = {30, 18, 12, 8, 7, 6, 5, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};

/// A0: transmission through the free field to the ear (dB), per critical band.
inline constexpr double A0[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.5, -1.6, -3.2, -5.4, -5.6, -4, -1.5, 2, 5, 12};

/// DDF: level difference of the diffuse field against the free field (dB).
inline constexpr double DDF[20] = {0, 0, 0.5, 0.9, 1.2, 1.6, 2.3, 2.8, 3, 2, 0, -1.4, -2, -1.9, -1, 0.5, 3, 4, 4.3, 4};

/// DCB: correction of the critical-band level (dB).
inline constexpr double DCB[20] = {-0.25, -0.6, -0.8, -0.8, -0.5, 0, 0.5, 1.1, 1.5, 1.7,
                                   1.8,   1.8,  1.7,  1.6,  1.4,  1.2, 0.8, 0.5, 0, -0.5};

/// ZUP: upper limits (Bark) of the approximated critical bands.
inline constexpr double ZUP[21] = {0.9,  1.8,  2.8,  3.5,  4.4,  5.4,  6.6,  7.9,  9.2,  10.6, 12.3,
                                   13.8, 15.2, 16.7, 18.1, 19.3, 20.6, 21.8, 22.7, 23.6, 24};

/// RNS: specific-loudness steps (sone/Bark) of the slope table.
inline constexpr double RNS[18] = {21.5, 18,   15.1, 11.5, 9,    6.1,  4.4, 3.1,   2.13,
                                   1.36, 0.82, 0.42, 0.30, 0.22, 0.15, 0.10, 0.035, 0};

/// USL: upper slopes (sone/Bark), row j for RNS[j], column the critical-band
/// group (the last for band 8 and up).
inline constexpr double USL[18][8] = {
    {13, 8.2, 6.3, 5.5, 5.5, 5.5, 5.5, 5.5},
    {9, 7.5, 6, 5.1, 4.5, 4.5, 4.5, 4.5},
    {7.8, 6.7, 5.6, 4.9, 4.4, 3.9, 3.9, 3.9},
    {6.2, 5.4, 4.6, 4.0, 3.5, 3.2, 3.2, 3.2},
    {4.5, 3.8, 3.6, 3.2, 2.9, 2.7, 2.7, 2.7},
    {3.7, 3.0, 2.8, 2.35, 2.2, 2.2, 2.2, 2.2},
    {2.9, 2.3, 2.1, 1.9, 1.8, 1.7, 1.7, 1.7},
    {2.4, 1.7, 1.5, 1.35, 1.3, 1.3, 1.3, 1.3},
    {1.95, 1.45, 1.3, 1.15, 1.1, 1.1, 1.1, 1.1},
    {1.5, 1.2, 0.94, 0.86, 0.82, 0.82, 0.82, 0.82},
    {0.72, 0.67, 0.64, 0.63, 0.62, 0.62, 0.62, 0.62},
    {0.59, 0.53, 0.51, 0.50, 0.42, 0.42, 0.42, 0.42},
    {0.40, 0.33, 0.26, 0.24, 0.24, 0.22, 0.22, 0.22},
    {0.27, 0.21, 0.20, 0.18, 0.17, 0.17, 0.17, 0.17},
    {0.16, 0.15, 0.14, 0.12, 0.11, 0.11, 0.11, 0.11},
    {0.12, 0.11, 0.10, 0.08, 0.08, 0.08, 0.08, 0.08},
    {0.09, 0.08, 0.07, 0.06, 0.06, 0.06, 0.06, 0.05},
    {0.06, 0.05, 0.03, 0.02, 0.02, 0.02, 0.02, 0.02},
};

}  // namespace brellin::loudness
