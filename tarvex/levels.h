// tarvex: the arithmetic of levels that does not depend on the file in
// hand (levels.cpp): which bins a band covers, and a band's level from its
// mean power. The figure uses it for its per-bin levels, the band measures
// for their rows.
#pragma once

#include <cstdint>

// Bins lo .. hi-1 of row `row` of a band table for an n-point transform at
// sample rate fs (Hz). Row 0 is bins 1 .. n/2-1; the rounded edges of other
// rows are kept within min_lo .. n/2+1, so a walk never leaves the spectrum.
struct bin_range {
    int lo, hi;
};
bin_range row_bins(int row, int n, int32_t fs, const float *edges, int min_lo);
// Record length in ms of an n-point transform at sample rate fs (Hz): bin k
// lies at k / T kHz.
double record_ms(int n, int32_t fs);

// The power of bin k of a packed spectrum x, formed in double.
inline double packed_power(const float *x, int k)
{
    return static_cast<double>(x[2 * k]) * x[2 * k] + static_cast<double>(x[2 * k + 1]) * x[2 * k + 1];
}

// The terms of a level that depend only on an n-point transform at sample
// rate fs: 20 log10(0.02 n), and 10 log10 of the bin spacing in Hz.
struct level_terms {
    double norm, spacing_db;
};
level_terms level_terms_of(int n, int32_t fs);
// The sentinel levels of a band without power: band_level's (A+B, A-B,
// stim) and the cross-power level's (AxB). They are not measurements: the
// report prints them, the CSV table and the page leave them empty.
constexpr float NO_LEVEL = -99.0f;
constexpr float NO_CROSS = -400.0f;

// Level in dB re 0.02 mPa of a mean bin power pw, with the terms of its
// transform: per band (-r), or per hertz, less 10 log10 of the bin spacing.
float bin_level(double pw, const level_terms &lt, bool per_band);
// The level of a band whose mean power of the sum waveform is pw, per band
// or per hertz: what band_level stores for a row (-99 when pw is not
// positive, not a number when pw is not).
float sum_level(double pw, const level_terms &lt, bool per_band);
