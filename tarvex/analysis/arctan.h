// tarvex: the two-argument arc tangent of the group delay (arctan.cpp),
// taken for a whole packed spectrum at once, several bins per instruction.
//
// Each angle is within one unit in the last place of the exact arc tangent
// (at most 0.7 of one, for every pair of floats; arctan.cpp argues it), so
// it may differ from the C library's atan2, which is not correctly rounded
// either, in the last bit. The same inputs give the same bits on every
// machine and in every copy of the loop.
#pragma once

#include "analysis/copies.h"

// bin_angles without a copy runs the widest one (copies.h); the tests run
// each one that runs.

// angle[k] = atan2(x[2k], x[2k + 1]) for k = 0 .. count-1: for bin k of a
// packed spectrum, atan2(Re, Im). Infinities, NaNs and two zeros get the C
// library's own result.
void bin_angles(const float *x, int count, double *angle);
void bin_angles(lane_copy copy, const float *x, int count, double *angle);

// atan2(y, x) for one pair, with the same arithmetic.
double arctan2(float y, float x);
