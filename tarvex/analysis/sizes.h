// The sizes of tarvex's arrays.
#pragma once

constexpr int WORK_LEN = 8194; // packed spectrum of an 8192-point transform
constexpr int MAX_NPTS = 4096; // the delay transform takes 2 * nto2 points
constexpr int MAX_BANDS = 13;  // rows of the largest band table
