// Small fixed-width vectors for the FFT passes (GCC/Clang vector extensions).
//
// Arithmetic on these vectors is element-wise IEEE arithmetic, rounded the
// same way as the scalar operation on each lane, so a loop over vectors gives
// the same bits as the loop over single values. Values of the 32- and 64-byte
// types are only passed by reference: passing them by value would depend on
// which instruction set is enabled.
//
// The passes are written once as templates over an instruction set (the
// structs baseline, avx2 and avx512 below) and compiled for each; the caller
// picks one at run time. An instruction set gives the lane count W, the
// float vector F and the double vector D of W lanes each, and how F is
// widened to D (GCC 12 splits the generic conversion into halves; AVX and
// AVX-512 have one instruction for it). None of that changes a result.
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
typedef float v8f __attribute__((vector_size(32)));
typedef float v16f __attribute__((vector_size(64)));
typedef double v4d __attribute__((vector_size(32)));
typedef double v8d __attribute__((vector_size(64)));
typedef std::int32_t v4i __attribute__((vector_size(16)));
typedef std::int32_t v8i __attribute__((vector_size(32)));
typedef std::uint64_t v4u __attribute__((vector_size(32))); // four (re, im) pairs, moved as bits

template <class V>
FFT_INLINE void load(const float *p, V &v)
{
    std::memcpy(&v, p, sizeof v);
}

template <class V>
FFT_INLINE void store(float *p, const V &v)
{
    std::memcpy(p, &v, sizeof v);
}

FFT_INLINE v4f load(const float *p)
{
    v4f v;
    load(p, v);
    return v;
}

// Four pairs of floats (eight floats) as four 64-bit lanes.
FFT_INLINE void load_pairs(const float *p, v4u &v)
{
    std::memcpy(&v, p, sizeof v);
}

FFT_INLINE void store_pairs(float *p, const v4u &v)
{
    std::memcpy(p, &v, sizeof v);
}

// Each lane rounded once to float.
FFT_INLINE void narrow(const v4d &d, v4f &f)
{
    f = __builtin_convertvector(d, v4f);
}
FFT_INLINE void narrow(const v8d &d, v8f &f)
{
    f = __builtin_convertvector(d, v8f);
}

// Every lane of r (four or eight) set to v.
template <class V, class T>
FFT_INLINE void splat(T v, V &r)
{
    if constexpr (sizeof r == 4 * sizeof v)
        r = V{v, v, v, v};
    else
        r = V{v, v, v, v, v, v, v, v};
}

// The two halves of a vector of eight or sixteen, and one from two halves.
FFT_INLINE void halves(const v8f &v, v4f &lo, v4f &hi)
{
    lo = FFT_SHUFFLE(v, v, 0, 1, 2, 3);
    hi = FFT_SHUFFLE(v, v, 4, 5, 6, 7);
}
FFT_INLINE void join(const v4f &a, const v4f &b, v8f &r)
{
    r = FFT_SHUFFLE(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}
FFT_INLINE void halves(const v16f &v, v8f &lo, v8f &hi)
{
    lo = FFT_SHUFFLE(v, v, 0, 1, 2, 3, 4, 5, 6, 7);
    hi = FFT_SHUFFLE(v, v, 8, 9, 10, 11, 12, 13, 14, 15);
}
FFT_INLINE void join(const v8f &a, const v8f &b, v16f &r)
{
    r = FFT_SHUFFLE(a, b, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

struct baseline {
    static constexpr int W = 4;
    using F = v4f;
    using D = v4d;
    using I = v4i;         // the bits of F
    using quad = baseline; // the four-lane set to use within this copy
    static FFT_INLINE void widen(const v4f &f, v4d &d) { d = __builtin_convertvector(f, v4d); }
    // Whether any bit of v is set.
    static FFT_INLINE bool any(const v4i &v)
    {
        std::uint64_t h[2];
        std::memcpy(h, &v, sizeof h);
        return (h[0] | h[1]) != 0;
    }
};

#if FFT_X86
#define FFT_AVX2 __attribute__((target("avx2")))
#define FFT_AVX512 __attribute__((target("avx2,avx512f,avx512vl,avx512dq")))

struct avx2 {
    static constexpr int W = 4;
    using F = v4f;
    using D = v4d;
    using I = v4i;
    using quad = avx2;
    static inline FFT_AVX2 void widen(const v4f &f, v4d &d) { d = _mm256_cvtps_pd(f); }
    static inline FFT_AVX2 bool any(const v4i &v) { return !_mm_testz_si128(__m128i(v), __m128i(v)); }
};

struct avx512 {
    static constexpr int W = 8;
    using F = v8f;
    using D = v8d;
    using I = v8i;
    using quad = avx2;
    // (The masked form with every lane selected: the plain one trips GCC 12's
    // uninitialised-value warning inside its own header.)
    static inline FFT_AVX512 void widen(const v8f &f, v8d &d) { d = _mm512_maskz_cvtps_pd(0xff, f); }
    static inline FFT_AVX512 bool any(const v8i &v) { return !_mm256_testz_si256(__m256i(v), __m256i(v)); }
};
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
