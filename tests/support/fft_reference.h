// A plain, unoptimised copy of the real FFT, kept only so that tests and the
// benchmark can compare the production transform against it bit for bit.
// It follows the same arithmetic step by step, without any restructuring.
#pragma once

#include <cstdint>

namespace fftref {

// Same contract as fast(), except that a bad n returns false (and leaves x
// untouched) instead of ending the program.
bool fast(float *x, int32_t n);

void fr2tr(int L, float *p, float *q);
void fr4tr(int L, int c, float *p0, float *p1, float *p2, float *p3, float *q0, float *q1, float *q2, float *q3);
void ford1(int m, float *x);
void ford2(int m, float *x);
int bitrev(int j, int nu);

} // namespace fftref
