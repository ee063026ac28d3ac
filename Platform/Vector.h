#pragma once
// Whole-block arithmetic for the render path: bus clears, gain ramps, the
// mul/add stage, the operator and unary-math generators. Plain loops the
// compiler vectorises, with the results of one-element arithmetic or libm.
//
// Everything lives in `platform::vec`, except the two scalar functions at the
// bottom (`platform::exp10`, `platform::sinCos`).
//
// Conventions shared by every function below:
// - Arrays are contiguous (stride 1). Arguments come as inputs first, then the
//   output, then `count`. Where the operand order matters (subtract, divide),
//   the parameter names say which is which.
// - `count` is the engine's sample count type; a count of 0 or below does
//   nothing and touches no pointer, so null arrays are fine then.
// - The output may be the very same array as an input (in place), but must not
//   partly overlap one: a shifted overlap gives unspecified results.
// - IEEE special values (NaN, infinities, signed zeros, subnormals) come out
//   as one-element arithmetic gives them; nothing is guarded or clamped.
//   Subnormals flush to zero where the calling thread has flush-to-zero set,
//   as every audio thread does.
// - Nothing allocates, locks, throws or logs: all of it is safe on the audio
//   thread.
// - Exactly rounded operations (+, -, x, /, square root, absolute value,
//   ceiling, floor, conversion) give the same bits as one element at a time.
//   The multiply-add and ramp forms may differ from a separate multiply and
//   add in the last bit where the target fuses them; the transcendental ones
//   are libm's, except the single-precision sine and the two polar ones
//   (arcTangent2, sineCosine), which are polynomials the compiler can
//   vectorise, held close to libm as their comments say.

namespace platform {
namespace vec {

// ---- Double precision -------------------------------------------------------

/// out[i] = +0.0
void clear(double* out, int count) noexcept;
/// out[i] = value
void fill(double value, double* out, int count) noexcept;

/// out[i] = a[i] + b[i]
void add(const double* a, const double* b, double* out, int count) noexcept;
/// out[i] = minuend[i] - subtrahend[i]
void subtract(const double* minuend, const double* subtrahend, double* out, int count) noexcept;
/// out[i] = a[i] * b[i]
void multiply(const double* a, const double* b, double* out, int count) noexcept;
/// out[i] = dividend[i] / divisor[i]
void divide(const double* dividend, const double* divisor, double* out, int count) noexcept;

/// out[i] = a[i] + scalar
void addScalar(const double* a, double scalar, double* out, int count) noexcept;
/// out[i] = a[i] * scalar
void multiplyScalar(const double* a, double scalar, double* out, int count) noexcept;
/// out[i] = dividend[i] / divisor (a true division, not a multiply by the reciprocal)
void divideByScalar(const double* dividend, double divisor, double* out, int count) noexcept;
/// out[i] = dividend / divisor[i]
void divideScalarBy(double dividend, const double* divisor, double* out, int count) noexcept;
/// out[i] = a[i] * factor + addend
void multiplyAdd(const double* a, double factor, double addend, double* out, int count) noexcept;

/// The row-major product of a (rows x inner) and b (inner x columns) into
/// out (rows x columns): out[i columns + j] = sum over p of
/// a[i inner + p] b[p columns + j], summed in order of p. The output must not
/// overlap either operand. Nothing happens unless all three sizes are above 0.
void matrixMultiply(const double* a, const double* b, double* out, int rows, int inner, int columns) noexcept;
/// The same with the rows of b and of out `bRowStride` and `outRowStride`
/// elements apart (each at least `columns`), for operands held in wider rows.
void matrixMultiply(const double* a, const double* b, double* out, int rows, int inner, int columns, int bRowStride,
                    int outRowStride) noexcept;

/// The first index from `from` on, below `end`, whose sample has other bits
/// than `key`; `end` when every one has its very bits. Bits, not values: a
/// NaN key finds its own NaNs, and -0.0 does not match +0.0.
int endOfBitsRun(const double* x, int from, int end, double key) noexcept;

/// out[i] = |in[i]| (so -0.0 gives +0.0 and a NaN loses its sign)
void absolute(const double* in, double* out, int count) noexcept;
/// out[i] = ceil(in[i])
void ceiling(const double* in, double* out, int count) noexcept;
/// out[i] = floor(in[i])
void floor(const double* in, double* out, int count) noexcept;
/// out[i] = sqrt(in[i]); negative inputs give NaN, -0.0 gives -0.0
void squareRoot(const double* in, double* out, int count) noexcept;
/// out[i] = sin(in[i]), radians
void sine(const double* in, double* out, int count) noexcept;
/// out[i] = cos(in[i]), radians
void cosine(const double* in, double* out, int count) noexcept;
/// out[i] = e^in[i]
void exponential(const double* in, double* out, int count) noexcept;
/// out[i] = ln(in[i])
void naturalLogarithm(const double* in, double* out, int count) noexcept;

/// out[i] = in[i] rounded to the nearest float (overflow gives an infinity)
void convertToFloat(const double* in, float* out, int count) noexcept;
/// out[i] = in[i], exactly; `in` and `out` must not overlap.
void convertToDouble(const float* in, double* out, int count) noexcept;
/// destination[i] += source[i] rounded to the nearest float: the same bits as
/// convertToFloat into a scratch array and addInto, in one pass and no scratch.
/// `source` and `destination` must not overlap.
void addConvertedInto(const double* source, float* destination, int count) noexcept;

// ---- Single precision (bus storage, buffers, windows) -------------------------

/// out[i] = +0.0f
void clear(float* out, int count) noexcept;
/// out[i] = value
void fill(float value, float* out, int count) noexcept;
/// out[i] = a[i] + b[i]
void add(const float* a, const float* b, float* out, int count) noexcept;
/// out[i] = a[i] + scalar
void addScalar(const float* a, float scalar, float* out, int count) noexcept;
/// destination[i] += source[i]; the two arrays must not overlap at all.
void addInto(const float* source, float* destination, int count) noexcept;
/// out[i] = a[i] * scalar
void multiplyScalar(const float* a, float scalar, float* out, int count) noexcept;
/// out[i] = in[i] * (start + i * step), the per-sample gain of a linear ramp:
/// a gain moving from p to g over n samples is start p, step (g - p) / n.
void rampMultiply(const float* in, float start, float step, float* out, int count) noexcept;
/// out[i] = start + i * step
void ramp(float start, float step, float* out, int count) noexcept;
/// out[i] = sin(in[i]), radians, in single precision: a polynomial that
/// vectorises, within 2e-6 of libm's for |in[i]| up to 4096 (the range
/// reduction holds to 8192; beyond it, and for NaN and infinities, the
/// results are libm's own). May run in place.
void sine(const float* in, float* out, int count) noexcept;
/// The sum of a[i] * b[i], in single precision, summed in 16 interleaved
/// partial sums (element i into sum i mod 16) added pairwise at the end, so
/// that it vectorises; the order is fixed, so the result is too.
float dotProduct(const float* a, const float* b, int count) noexcept;
/// out[i] = ln(in[i]), in single precision
void naturalLogarithm(const float* in, float* out, int count) noexcept;
/// out[i] = e^in[i], in single precision
void exponential(const float* in, float* out, int count) noexcept;
/// out[i] = minuend[i] - subtrahend[i]
void subtract(const float* minuend, const float* subtrahend, float* out, int count) noexcept;
/// out[i] = a[i] * b[i]
void multiply(const float* a, const float* b, float* out, int count) noexcept;
/// out[i] = a[i] + fraction * (b[i] - a[i]): fraction 0 gives a, 1 gives b.
void interpolate(const float* a, const float* b, float fraction, float* out, int count) noexcept;
/// out[i] = sqrt(in[i]); negative inputs give NaN, -0.0 gives -0.0
void squareRoot(const float* in, float* out, int count) noexcept;
/// out[i] = real[i]^2 + imag[i]^2
void squaredMagnitude(const float* real, const float* imag, float* out, int count) noexcept;
/// One step of a wrap into -limit...limit: out[i] = in[i] - period above
/// limit, in[i] + period below -limit, else in[i]. A single step, not a
/// remainder: values further out than limit + period stay out of range.
void wrapOnce(const float* in, float limit, float period, float* out, int count) noexcept;

// The polar conversion of spectra, one pass each way. Both are polynomials
// rather than libm calls so that they vectorise; the spectral frames resynthesise
// through them.

/// out[i] = atan2(y[i], x[i]) in -pi...pi, within 5e-7 rad of libm's for
/// finite arguments, with libm's signs and quadrants for zeros (atan2(+-0,
/// -0) is +-pi) and infinities; a NaN in gives a NaN.
void arcTangent2(const float* y, const float* x, float* out, int count) noexcept;
/// sine[i] = sin(in[i]), cosine[i] = cos(in[i]), radians, each within 1e-7
/// of libm's; arguments beyond +-8192 (and NaN, infinities) are libm's own.
/// The two outputs must not overlap each other or the input.
void sineCosine(const float* in, float* sine, float* cosine, int count) noexcept;

// ---- Split complex (the layout of RealFft) ------------------------------------

/// real[i] = interleaved[2i], imag[i] = interleaved[2i + 1]: 2 * count floats
/// in, count complex values out. The arrays must not overlap.
void packSplitComplex(const float* interleaved, float* real, float* imag, int count) noexcept;
/// interleaved[2i] = real[i], interleaved[2i + 1] = imag[i]. The arrays must
/// not overlap.
void unpackSplitComplex(const float* real, const float* imag, float* interleaved, int count) noexcept;
/// acc[i] += a[i] * b[i] in complex arithmetic, each array split into real
/// and imaginary parts: accReal += aRe bRe - aIm bIm, accImag += aRe bIm + aIm bRe.
/// The accumulator must not overlap an operand.
void complexMultiplyAdd(const float* aReal, const float* aImag, const float* bReal, const float* bImag,
                        float* accReal, float* accImag, int count) noexcept;

}  // namespace vec

// ---- Scalars ------------------------------------------------------------------

/// 10^x, as the C library computes it (more exact than pow(10, x)).
double exp10(double x) noexcept;

struct SineCosine {
    double sine;
    double cosine;
};

/// Sine and cosine of one angle in radians, computed together.
SineCosine sinCos(double angle) noexcept;

}  // namespace platform
