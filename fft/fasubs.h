// Passes of the real-input radix-4 FFT. fast() calls fast_passes, which runs
// the whole transform; the single passes and reorderings below it are kept
// as the reference shape of the transform (one radix-4 pass, the two
// reorderings) and are run only by the tests (tests/test_fft.cpp, the
// Passes.* tests), which check them against the frozen scalar copy.
#pragma once

#include <cstdint>

extern const double pii; // 3.1415926535898, the angle constant of every pass
extern const double p7;  // 0.70710678118655, the eighth-turn butterfly factor

// One radix-4 pass with block length L and span c (L * c = n): element i of
// block k of group g is pk[4gL + i] for the A values, qk[4gL + i] for the B
// values. fast() passes x, x+L, x+2L, x+3L for both sets, the layout the
// fastest path is written for; other pointers must give blocks that do not
// overlap.
void fr4tr(int L, int c, float *p0, float *p1, float *p2, float *p3, float *q0, float *q1, float *q2, float *q3);
// Reverses the values at odd indices within each range [2^p, 2^(p+1)), p >= 2.
void ford1(int m, float *x);
// Puts the n/2 pairs (x[2i], x[2i+1]) in bit-reversed order of i (m-1 bits).
void ford2(int m, float *x);
// j with its low nu-1 bits reversed (j & 1 for nu <= 2).
int bitrev(int j, int nu);

// The whole transform of fast() for n = 2^m, 1 <= m <= 30: the passes, both
// reorderings, the sign change and the packing. The last radix-4 pass
// stores its values where the first reordering would move them, with the
// signs the sign change gives them; the result is the same to the bit.
// Lengths up to 2^16 run with the length's plan (made on the first call of
// the length on any thread, then shared read-only by every call).
void fast_passes(int m, float *x);

// The copies of the passes, each compiled for one instruction set; all give
// the same bits. A build may leave out the wider ones: FFT_BASELINE_ONLY
// keeps only the baseline x86-64 copy, FFT_NO_AVX512 leaves out AVX-512.
enum class pass_copy { baseline, avx2, avx512 };
// Whether this build has the copy and the processor runs it.
bool copy_runs(pass_copy copy);
// The copy fast() and the passes use: the widest that runs.
pass_copy chosen_copy();
const char *copy_name(pass_copy copy);

// fast_passes with the given copy, which must run (for the benchmark); each
// copy has plans of its own.
void fast_passes_with(pass_copy copy, int m, float *x);

// For the tests and the twiddle check: C1 and S1 of the angles
// r[k] * step (k < count <= 8, 0 <= r[k] * step < pi/4) as the given copy
// computes them (it must run); returns how many of the 2 * count values
// came from the C library's cos or sin.
int unit_twiddles(pass_copy copy, const int *r, int count, double step, float *c1, float *s1);
