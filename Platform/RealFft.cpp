#include "Platform/RealFft.h"

#include "Platform/Precondition.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// The planner keeps process-wide state and is not thread-safe: every plan
// made or destroyed anywhere in the process goes through this one lock.
std::mutex& plannerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::atomic<std::int64_t> livePlans{0};
std::atomic<int> forcedPlanningFailures{0};

bool isSupportedSize(int size) { return size >= 2 && size <= (1 << 24) && (size & (size - 1)) == 0; }

}  // namespace

// The working arrays come from the library's own allocator, aligned as its
// vector code wants them; plans are made for exactly these arrays and only
// ever run on them.
struct RealFft::Plans {
    int size = 0;
    float* time = nullptr;             // N samples
    fftwf_complex* spectrum = nullptr;  // N/2 + 1 bins
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;

    Plans() = default;
    Plans(const Plans&) = delete;
    Plans& operator=(const Plans&) = delete;

    ~Plans() {
        {
            std::lock_guard<std::mutex> lock(plannerMutex());
            if (forwardPlan != nullptr) {
                fftwf_destroy_plan(forwardPlan);
                livePlans.fetch_sub(1, std::memory_order_relaxed);
            }
            if (inversePlan != nullptr) {
                fftwf_destroy_plan(inversePlan);
                livePlans.fetch_sub(1, std::memory_order_relaxed);
            }
        }
        fftwf_free(time);
        fftwf_free(spectrum);
    }
};

std::optional<RealFft> RealFft::plan(int size) {
    precondition(isSupportedSize(size), "RealFft: size must be a power of two in 2...2^24");
    auto plans = std::make_unique<Plans>();
    plans->size = size;
    {
        std::lock_guard<std::mutex> lock(plannerMutex());
        if (forcedPlanningFailures.load(std::memory_order_relaxed) > 0) return std::nullopt;
        plans->time = fftwf_alloc_real(static_cast<std::size_t>(size));
        plans->spectrum = fftwf_alloc_complex(static_cast<std::size_t>(size / 2 + 1));
        if (plans->time == nullptr || plans->spectrum == nullptr) return std::nullopt;
        plans->forwardPlan = fftwf_plan_dft_r2c_1d(size, plans->time, plans->spectrum, FFTW_ESTIMATE);
        if (plans->forwardPlan != nullptr) livePlans.fetch_add(1, std::memory_order_relaxed);
        // The inverse may overwrite its input bins: they are this handle's scratch.
        plans->inversePlan =
            fftwf_plan_dft_c2r_1d(size, plans->spectrum, plans->time, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        if (plans->inversePlan != nullptr) livePlans.fetch_add(1, std::memory_order_relaxed);
    }
    // A half-made handle destroys what it made, under the lock, on the way out.
    if (plans->forwardPlan == nullptr || plans->inversePlan == nullptr) return std::nullopt;
    return RealFft(std::move(plans));
}

RealFft::RealFft(std::unique_ptr<Plans> plans) : _plans(std::move(plans)) {}
RealFft::RealFft(RealFft&& other) noexcept = default;
RealFft& RealFft::operator=(RealFft&& other) noexcept = default;
RealFft::~RealFft() = default;

int RealFft::size() const { return _plans->size; }

namespace {

// The library's N/2 + 1 bins, doubled, into the packed layout: the Nyquist
// bin's real part (its imaginary part is 0) moves into bin 0's imaginary part.
void packSpectrum(const fftwf_complex* bins, int half, float* real, float* imag) {
    real[0] = 2.0f * bins[0][0];
    imag[0] = 2.0f * bins[half][0];
    for (int k = 1; k < half; ++k) {
        real[k] = 2.0f * bins[k][0];
        imag[k] = 2.0f * bins[k][1];
    }
}

void unpackSpectrum(const float* real, const float* imag, int half, fftwf_complex* bins) {
    bins[0][0] = real[0];
    bins[0][1] = 0.0f;
    bins[half][0] = imag[0];
    bins[half][1] = 0.0f;
    for (int k = 1; k < half; ++k) {
        bins[k][0] = real[k];
        bins[k][1] = imag[k];
    }
}

}  // namespace

void RealFft::forward(float* real, float* imag) noexcept {
    Plans& p = *_plans;
    const int half = p.size / 2;
    float* time = p.time;
    for (int k = 0; k < half; ++k) {
        time[2 * k] = real[k];
        time[2 * k + 1] = imag[k];
    }
    fftwf_execute(p.forwardPlan);
    packSpectrum(p.spectrum, half, real, imag);
}

void RealFft::inverse(float* real, float* imag) noexcept {
    Plans& p = *_plans;
    const int half = p.size / 2;
    unpackSpectrum(real, imag, half, p.spectrum);
    fftwf_execute(p.inversePlan);
    const float* time = p.time;
    for (int k = 0; k < half; ++k) {
        real[k] = time[2 * k];
        imag[k] = time[2 * k + 1];
    }
}

void RealFft::forward(const float* time, float* real, float* imag) noexcept {
    Plans& p = *_plans;
    std::copy(time, time + p.size, p.time);
    fftwf_execute(p.forwardPlan);
    packSpectrum(p.spectrum, p.size / 2, real, imag);
}

void RealFft::inverse(const float* real, const float* imag, float* time) noexcept {
    Plans& p = *_plans;
    unpackSpectrum(real, imag, p.size / 2, p.spectrum);
    fftwf_execute(p.inversePlan);
    std::copy(p.time, p.time + p.size, time);
}

std::int64_t RealFft::livePlanCount() { return livePlans.load(std::memory_order_relaxed); }

RealFft::PlanningFailureForTesting::PlanningFailureForTesting() {
    forcedPlanningFailures.fetch_add(1, std::memory_order_relaxed);
}

RealFft::PlanningFailureForTesting::~PlanningFailureForTesting() {
    forcedPlanningFailures.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace platform
