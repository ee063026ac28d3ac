// At -O2 (RelWithDebInfo, or a distributor's flags) g++ vectorises only loops
// whose trip count is known to fit the vector width. Block lengths are
// run-time values, so these loops need the ordinary cost model, which -O3 uses anyway (vector body plus scalar
// tail, and an overlap check where the output may alias an input). It comes
// before the includes so that the library's inline maths functions are built
// with the same options and still inline into the loops.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

#include "Platform/Vector.h"

#include <bit>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <math.h>  // exp10 and sincos are GNU extensions, declared here only

namespace platform {
namespace vec {

// The element-wise arithmetic every operator of a graph ends in gets a
// wider-vector version where the processor has one (exact operations: the
// same bits either way); the default build stays portable.
//
// The loops below are left without __restrict on purpose: in-place calls
// (output == input) are allowed, and the compiler's run-time overlap check
// keeps the vector path for them (a zero distance is safe), falling back to
// scalar code only for a shifted overlap.

void clear(double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = 0.0;
}

void fill(double value, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = value;
}

__attribute__((target_clones("avx2", "default"))) void add(const double* a, const double* b, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = a[i] + b[i];
}

__attribute__((target_clones("avx2", "default"))) void subtract(const double* minuend, const double* subtrahend, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = minuend[i] - subtrahend[i];
}

__attribute__((target_clones("avx2", "default"))) void multiply(const double* a, const double* b, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = a[i] * b[i];
}

void divide(const double* dividend, const double* divisor, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = dividend[i] / divisor[i];
}

__attribute__((target_clones("avx2", "default"))) void addScalar(const double* a, double scalar, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = a[i] + scalar;
}

__attribute__((target_clones("avx2", "default"))) void multiplyScalar(const double* a, double scalar, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = a[i] * scalar;
}

// Samples are compared as integers, a run at a time, which vectorises (the
// compare of doubles, with its unordered case, costs a flag test and a select
// each sample); the run that differs, and the tail, go sample by sample. Every
// crossfade, slew limiter and pedal stage runs it over whole blocks to find
// them at rest, so after a first octet (a moving signal ends its run at once)
// the runs are long.
__attribute__((target_clones("avx2", "default"))) int endOfBitsRun(const double* x, int from, int end,
                                                                    double key) noexcept {
    const auto bits = std::bit_cast<std::uint64_t>(key);
    int i = from;
    for (int run = 8; i + run <= end; run = 32) {
        std::uint64_t differ = 0;
        for (int k = 0; k < run; ++k) differ |= std::bit_cast<std::uint64_t>(x[i + k]) ^ bits;
        if (differ != 0) break;
        i += run;
    }
    while (i < end && std::bit_cast<std::uint64_t>(x[i]) == bits) ++i;
    return i;
}

void divideByScalar(const double* dividend, double divisor, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = dividend[i] / divisor;
}

void divideScalarBy(double dividend, const double* divisor, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = dividend / divisor[i];
}

void multiplyAdd(const double* a, double factor, double addend, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = a[i] * factor + addend;
}

void matrixMultiply(const double* a, const double* b, double* out, int rows, int inner, int columns) noexcept {
    matrixMultiply(a, b, out, rows, inner, columns, columns, columns);
}

void matrixMultiply(const double* a, const double* b, double* out, int rows, int inner, int columns, int bRowStride,
                    int outRowStride) noexcept {
    if (rows <= 0 || inner <= 0 || columns <= 0) return;
    // Row by row, up to four rows of b at a time in one pass along the
    // contiguous columns, which the compiler vectorises; left-to-right sums
    // keep the order of p.
    for (int i = 0; i < rows; ++i) {
        double* __restrict row = out + static_cast<std::ptrdiff_t>(i) * outRowStride;
        const double* f = a + static_cast<std::ptrdiff_t>(i) * inner;
        for (int p = 0; p < inner; p += 4) {
            const double* __restrict b0 = b + static_cast<std::ptrdiff_t>(p) * bRowStride;
            const int left = inner - p;
            // Rows past the last are never read: they stand in as b0.
            const double* __restrict b1 = left > 1 ? b0 + bRowStride : b0;
            const double* __restrict b2 = left > 2 ? b1 + bRowStride : b0;
            const double* __restrict b3 = left > 3 ? b2 + bRowStride : b0;
            const double f0 = f[p];
            if (p == 0) {
                if (left >= 4) {
                    const double f1 = f[1], f2 = f[2], f3 = f[3];
                    for (int j = 0; j < columns; ++j) row[j] = f0 * b0[j] + f1 * b1[j] + f2 * b2[j] + f3 * b3[j];
                } else if (left == 3) {
                    const double f1 = f[1], f2 = f[2];
                    for (int j = 0; j < columns; ++j) row[j] = f0 * b0[j] + f1 * b1[j] + f2 * b2[j];
                } else if (left == 2) {
                    const double f1 = f[1];
                    for (int j = 0; j < columns; ++j) row[j] = f0 * b0[j] + f1 * b1[j];
                } else {
                    for (int j = 0; j < columns; ++j) row[j] = f0 * b0[j];
                }
            } else if (left >= 4) {
                const double f1 = f[p + 1], f2 = f[p + 2], f3 = f[p + 3];
                for (int j = 0; j < columns; ++j) row[j] = row[j] + f0 * b0[j] + f1 * b1[j] + f2 * b2[j] + f3 * b3[j];
            } else if (left == 3) {
                const double f1 = f[p + 1], f2 = f[p + 2];
                for (int j = 0; j < columns; ++j) row[j] = row[j] + f0 * b0[j] + f1 * b1[j] + f2 * b2[j];
            } else if (left == 2) {
                const double f1 = f[p + 1];
                for (int j = 0; j < columns; ++j) row[j] = row[j] + f0 * b0[j] + f1 * b1[j];
            } else {
                for (int j = 0; j < columns; ++j) row[j] = row[j] + f0 * b0[j];
            }
        }
    }
}

void absolute(const double* in, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = std::fabs(in[i]);
}

void ceiling(const double* in, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = std::ceil(in[i]);
}

void floor(const double* in, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = std::floor(in[i]);
}

void squareRoot(const double* in, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = std::sqrt(in[i]);
}

void sine(const double* in, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = std::sin(in[i]);
}

void cosine(const double* in, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = std::cos(in[i]);
}

void exponential(const double* in, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = std::exp(in[i]);
}

void naturalLogarithm(const double* in, double* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = std::log(in[i]);
}

void convertToFloat(const double* in, float* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = static_cast<float>(in[i]);
}

// Every bus reader of every synthesizer starts here, and the loop is bound by
// its stores, so the wider vectors halve it where the processor has them.
__attribute__((target_clones("avx2", "default"))) void convertToDouble(const float* __restrict in,
                                                                       double* __restrict out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = static_cast<double>(in[i]);
}

// Every bus writer of every synthesizer ends here, so it gets a wider-vector
// version where the processor has one; the default build stays portable.
__attribute__((target_clones("avx2", "default"))) void addConvertedInto(const double* __restrict source,
                                                                        float* __restrict destination,
                                                                        int count) noexcept {
    for (int i = 0; i < count; ++i) destination[i] += static_cast<float>(source[i]);
}

__attribute__((target_clones("avx2", "default"))) void addScalar(const float* a, float scalar, float* out,
                                                                  int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = a[i] + scalar;
}

void clear(float* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = 0.0f;
}

void fill(float value, float* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = value;
}

void add(const float* a, const float* b, float* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = a[i] + b[i];
}

void addInto(const float* __restrict source, float* __restrict destination, int count) noexcept {
    for (int i = 0; i < count; ++i) destination[i] += source[i];
}

void multiplyScalar(const float* a, float scalar, float* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = a[i] * scalar;
}

// The gain is recomputed from the index rather than accumulated, so the last
// sample of a 512-sample ramp carries no drift from 511 additions.
void rampMultiply(const float* in, float start, float step, float* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = in[i] * (start + static_cast<float>(i) * step);
}

void ramp(float start, float step, float* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = start + static_cast<float>(i) * step;
}

void naturalLogarithm(const float* in, float* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = std::log(in[i]);
}

void exponential(const float* in, float* out, int count) noexcept {
    for (int i = 0; i < count; ++i) out[i] = std::exp(in[i]);
}

void packSplitComplex(const float* __restrict interleaved, float* __restrict real, float* __restrict imag,
                      int count) noexcept {
    for (int i = 0; i < count; ++i) {
        real[i] = interleaved[2 * i];
        imag[i] = interleaved[2 * i + 1];
    }
}

void unpackSplitComplex(const float* __restrict real, const float* __restrict imag, float* __restrict interleaved,
                        int count) noexcept {
    for (int i = 0; i < count; ++i) {
        interleaved[2 * i] = real[i];
        interleaved[2 * i + 1] = imag[i];
    }
}

// The inner loop of every partitioned convolver: one call per partition and
// output channel, so it gets a wider-vector version where the processor has one.
__attribute__((target_clones("avx2", "default"))) void complexMultiplyAdd(
    const float* __restrict aReal, const float* __restrict aImag, const float* __restrict bReal,
    const float* __restrict bImag, float* __restrict accReal, float* __restrict accImag, int count) noexcept {
    for (int i = 0; i < count; ++i) {
        accReal[i] += aReal[i] * bReal[i] - aImag[i] * bImag[i];
        accImag[i] += aReal[i] * bImag[i] + aImag[i] * bReal[i];
    }
}

}  // namespace vec

double exp10(double x) noexcept {
    return ::exp10(x);
}

SineCosine sinCos(double angle) noexcept {
    SineCosine result{};
    ::sincos(angle, &result.sine, &result.cosine);
    return result;
}

}  // namespace platform
