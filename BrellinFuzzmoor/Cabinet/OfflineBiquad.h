#pragma once
// One second-order section run outside the audio graph, while a graph is
// built. It runs in transposed direct form II, unlike the engine's filters:
// the synthesised cabinet responses are defined by this form's rounding, so
// every section that shapes one must run exactly this recursion.
namespace fuzzmoor {

/// What a designed section does; the values are the kinds' stored numbers.
enum class BiquadKind : unsigned char { highPass = 0, lowPass = 1, peaking = 2, lowShelf = 3, highShelf = 4 };

struct OfflineBiquad {
    // Normalised so that a0 = 1.
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    // The transposed direct form's two memories.
    double z1 = 0.0;
    double z2 = 0.0;

    // Cookbook designs at the angular frequency w0 = 2 pi f / fs, state 0. The
    // pass and peaking designs take alpha = sin(w0) / (2 Q) from the caller,
    // since the cabinet sections fix it by their own divisors; the shelves
    // have the fixed slope 0.7.
    static OfflineBiquad highPass(double w0, double alpha);
    static OfflineBiquad lowPass(double w0, double alpha);
    static OfflineBiquad peaking(double w0, double alpha, double gainDB);
    static OfflineBiquad lowShelf(double w0, double gainDB);
    static OfflineBiquad highShelf(double w0, double gainDB);

    /// One sample through the section.
    double process(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

}  // namespace fuzzmoor
