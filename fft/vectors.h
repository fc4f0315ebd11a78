// Small fixed-width vectors for the FFT passes (GCC/Clang vector extensions).
//
// Arithmetic on these vectors is element-wise IEEE arithmetic, rounded the
// same way as the scalar operation on each lane, so a loop over vectors gives
// the same bits as the loop over single values. Values of the 32-byte types
// are only passed by reference: passing them by value would depend on
// whether AVX is enabled.
//
// The passes that gain from AVX2 are written once as templates over an
// instruction set (baseline or avx2 below) and compiled for both; the caller
// picks one at run time. The instruction set only changes how a float
// vector is widened to doubles (GCC 12 splits the generic conversion into
// halves; AVX has one instruction for it), never a result.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FFT_X86 1
#else
#define FFT_X86 0
#endif

#define FFT_INLINE inline __attribute__((always_inline))
#define FFT_SHUFFLE(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)

namespace fftvec {

typedef float v4f __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef std::uint64_t v4u __attribute__((vector_size(32))); // four (re, im) pairs, moved as bits

FFT_INLINE v4f load(const float *p)
{
    v4f v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

FFT_INLINE void store(float *p, const v4f &v) { std::memcpy(p, &v, sizeof v); }

// Four pairs of floats (eight floats) as four 64-bit lanes.
FFT_INLINE void load_pairs(const float *p, v4u &v) { std::memcpy(&v, p, sizeof v); }

FFT_INLINE void store_pairs(float *p, const v4u &v) { std::memcpy(p, &v, sizeof v); }

// Each lane rounded once to float.
FFT_INLINE void narrow(const v4d &d, v4f &f) { f = __builtin_convertvector(d, v4f); }

struct baseline {
    static FFT_INLINE void widen(const v4f &f, v4d &d) { d = __builtin_convertvector(f, v4d); }
};

#if FFT_X86
struct avx2 {
    static inline __attribute__((target("avx2"))) void widen(const v4f &f, v4d &d) { d = _mm256_cvtps_pd(f); }
};
#define FFT_AVX2 __attribute__((target("avx2")))
#endif

// Rows r0 .. r3 become the columns.
FFT_INLINE void transpose(v4f &r0, v4f &r1, v4f &r2, v4f &r3)
{
    v4f t0 = FFT_SHUFFLE(r0, r1, 0, 4, 1, 5), t1 = FFT_SHUFFLE(r0, r1, 2, 6, 3, 7);
    v4f t2 = FFT_SHUFFLE(r2, r3, 0, 4, 1, 5), t3 = FFT_SHUFFLE(r2, r3, 2, 6, 3, 7);
    r0 = FFT_SHUFFLE(t0, t2, 0, 1, 4, 5);
    r1 = FFT_SHUFFLE(t0, t2, 2, 3, 6, 7);
    r2 = FFT_SHUFFLE(t1, t3, 0, 1, 4, 5);
    r3 = FFT_SHUFFLE(t1, t3, 2, 3, 6, 7);
}

FFT_INLINE void transpose(v4u &r0, v4u &r1, v4u &r2, v4u &r3)
{
    v4u t0 = FFT_SHUFFLE(r0, r1, 0, 4, 2, 6), t1 = FFT_SHUFFLE(r0, r1, 1, 5, 3, 7);
    v4u t2 = FFT_SHUFFLE(r2, r3, 0, 4, 2, 6), t3 = FFT_SHUFFLE(r2, r3, 1, 5, 3, 7);
    r0 = FFT_SHUFFLE(t0, t2, 0, 1, 4, 5);
    r1 = FFT_SHUFFLE(t1, t3, 0, 1, 4, 5);
    r2 = FFT_SHUFFLE(t0, t2, 2, 3, 6, 7);
    r3 = FFT_SHUFFLE(t1, t3, 2, 3, 6, 7);
}

} // namespace fftvec
