#pragma once
// A real radix-2 transform of N = 2^k points on split-complex data, for the
// block convolvers and, later, the spectral generators.
//
// Layout and scale are the ones every caller of this engine was written for:
// - Data is N/2 complex values in two arrays, `real` and `imag`. Time data is
//   packed with even samples in `real` and odd samples in `imag`
//   (vec::packSplitComplex); a spectrum holds bin k (1 <= k < N/2) at index k,
//   with DC in real[0] and the Nyquist bin's real value in imag[0].
// - forward() gives twice the DFT, X[k] = 2 sum x[n] e^(-2 pi i k n / N).
// - inverse() gives the unnormalised sum over all N bins (the upper half by
//   conjugate symmetry), N times the inverse DFT. A round trip therefore
//   multiplies by 2N, and a product of two forward spectra comes back scaled
//   by 4N.
//
//   auto fft = platform::RealFft::plan(512);   // graph-building thread
//   if (!fft) ...                              // the planner failed
//   vec::packSplitComplex(time, re, im, 256);
//   fft->forward(re, im);                      // render thread: no lock, no allocation
//
// Plans are made with estimates, not measurements, so no transform is timed
// while a graph is built and results never vary from run to run. Making and
// destroying plans takes one process-wide lock: the planner underneath is not
// thread-safe. Both therefore belong on the graph-building thread or a
// worker, never on the render thread. Executing a plan takes no lock and
// allocates nothing; each handle owns its working arrays, so any number of
// handles run at once on different threads.
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

class RealFft {
public:
    /// Plans both directions for `size` points; none when the planner or its
    /// memory fails. A size that is not a power of two in 2...2^24 stops the
    /// program.
    static std::optional<RealFft> plan(int size);

    RealFft(RealFft&& other) noexcept;
    RealFft& operator=(RealFft&& other) noexcept;
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;
    /// Destroys the plans under the planner lock: not on the render thread.
    ~RealFft();

    /// N.
    int size() const;

    /// In place on N/2 split-complex values: packed time data in, packed
    /// spectrum (twice the DFT) out.
    void forward(float* real, float* imag) noexcept;
    /// In place on N/2 split-complex values: packed spectrum in, packed time
    /// data (N times the inverse DFT) out.
    void inverse(float* real, float* imag) noexcept;

    /// N samples in order in, packed spectrum out: the same values as packing
    /// and forward(), without the trip through the split layout.
    void forward(const float* time, float* real, float* imag) noexcept;
    /// Packed spectrum in, N samples in order out: the same values as
    /// inverse() and unpacking. The spectrum is left as it was.
    void inverse(const float* real, const float* imag, float* time) noexcept;

    /// Plans alive in the process (each handle holds two).
    static std::int64_t livePlanCount();

    /// While one lives, every plan() in the process fails as the planner would:
    /// how tests reach the callers' failure paths.
    class PlanningFailureForTesting {
    public:
        PlanningFailureForTesting();
        ~PlanningFailureForTesting();
        PlanningFailureForTesting(const PlanningFailureForTesting&) = delete;
        PlanningFailureForTesting& operator=(const PlanningFailureForTesting&) = delete;
    };

private:
    struct Plans;
    explicit RealFft(std::unique_ptr<Plans> plans);

    std::unique_ptr<Plans> _plans;
};

}  // namespace platform
