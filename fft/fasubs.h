// Passes of the real-input radix-4 FFT. Only fast() calls them.
#pragma once

#include <cstdint>

extern const double pii; // 3.1415926535898, the angle constant of every pass
extern const double p7;  // 0.70710678118655, the eighth-turn butterfly factor

void fr2tr(int L, float *p, float *q);
void fr4tr(int L, int c, float *p0, float *p1, float *p2, float *p3, float *q0, float *q1, float *q2, float *q3);
void ford1(int m, float *x);
void ford2(int m, float *x);
int bitrev(int j, int nu);
