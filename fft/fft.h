// In-place real-input FFT.
#pragma once

#include <cstdint>

// Replaces x[0 .. n-1] by its discrete Fourier transform
//   X_k = sum_t x_t e^{-2 pi i k t / n}   (no normalisation)
// packed into x[0 .. n+1]: bin k has its real part at x[2k] and its imaginary
// part at x[2k+1], for k = 0 .. n/2; the imaginary parts of bins 0 and n/2 are
// stored as 0. x must hold n + 2 values; x[n] and x[n+1] are ignored on entry.
// n must be a power of two from 2 to 2^30: for any other length fast returns
// false and leaves x as it was (true: x holds the transform). It prints
// nothing; what a bad length means is its caller's to say.
// Calls on different arrays may run at once on any threads. The first call
// of a length up to 2^16 makes the length's plan (its twiddles), which every
// later call shares; the result does not depend on it.
bool fast(float *x, int32_t n);
