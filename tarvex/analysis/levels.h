// tarvex: the arithmetic of levels that does not depend on the file in
// hand (levels.cpp): which bins a band covers, and a band's level from its
// mean power. The figure uses it for its per-bin levels, the band measures
// for their rows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Bins lo .. hi-1 of row `row` of a band table for an n-point transform at
// sample rate fs (Hz). Row 0 is bins 1 .. n/2-1; the rounded edges of other
// rows are kept within min_lo .. n/2+1, so a walk never leaves the spectrum.
struct bin_range {
    int lo, hi;
};
bin_range row_bins(int row, int n, int32_t fs, const float *edges, int min_lo);

// The sums over each row's bins of M per-bin quantities (v[m][k] for bin
// k), each sum taken in rising order of its bins, as a row's sum is
// defined: sums[row][m]. rows[0] is row 0, rows[1 ..] the bands, each
// starting where the one before ends (as row_bins gives them). All rows
// are summed in one walk over the bins, row 0's sums beside the band's,
// so that their additions overlap instead of waiting on each other.
template <size_t M>
void row_sums(const bin_range *rows, int nrows, const double *const (&v)[M], double (*sums)[M])
{
    auto add = [&v](double(&s)[M], int k) {
        for (size_t m = 0; m < M; m++)
            s[m] += v[m][k];
    };
    double s0[M] = {};
    int k0 = rows[0].lo; // row 0's next bin
    const int end0 = rows[0].hi;
    for (int i = 1; i < nrows; i++) {
        const int lo = rows[i].lo, hi = rows[i].hi;
        // Row 0's bins below the band.
        for (; k0 < std::min(lo, end0); k0++)
            add(s0, k0);
        double s[M] = {};
        int k = lo;
        // The band's bins below row 0's next one (below row 0's first).
        for (; k < std::min(hi, k0); k++)
            add(s, k);
        // The bins of both.
        for (; k < std::min(hi, end0); k++) {
            add(s0, k);
            add(s, k);
        }
        k0 = std::max(k0, std::min(k, end0));
        // The band's bins above row 0's last.
        for (; k < hi; k++)
            add(s, k);
        for (size_t m = 0; m < M; m++)
            sums[i][m] = s[m];
    }
    for (; k0 < end0; k0++)
        add(s0, k0);
    for (size_t m = 0; m < M; m++)
        sums[0][m] = s0[m];
}
// The reference pressure of every level: 20 uPa, as 0.02 mPa (the unit of
// the scaled samples) and as 0.00002 Pa (the unit of the hitch's target
// level).
constexpr double REF_MPA = 0.02;
constexpr double REF_PA = 0.00002;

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
// The levels of count mean bin powers, each as a one-bin band with -r:
// level[k] = sum_level(pw[k], lt, true), to the bit, several bins per
// instruction (power_levels.cpp argues the bound that makes it exact); in
// the widest copy of the loop that runs, or in the one named (arctan.h's
// copies). Returns how many levels came from sum_level itself (those whose
// rounding the fast path could not be sure of, and zeros, infinities and
// NaNs).
int power_levels(const double *pw, int count, const level_terms &lt, float *level);
enum class lane_copy;
int power_levels(lane_copy copy, const double *pw, int count, const level_terms &lt, float *level);
// 10 log10 x[k] as that copy of power_levels forms it, for positive normal
// doubles, for checking its error against the bound.
void ten_log10s(lane_copy copy, const double *x, int count, double *w);

// The standard error of a band's A+B level (DESIGN.md, "The standard error
// of a band level"). The model: A = s + nA and B = s + nB, the noise of
// the two responses independent, Gaussian, of one power, and even over
// the band's bins. Then A-B holds the noise alone, with the power the
// noise has in A+B, and of the band's mean powers (per bin) of A+B, P,
// and of A-B, M, the emission's is S = P - M (taken as 0 where it is
// less). A bin's power varies by 2 S M + M^2 about its mean, the band's
// mean power by that over the band's independent bins, and the level, 10
// log10 of the mean power, by (10 / ln 10) times its relative spread:
//
//   se = 10 / ln 10 * sqrt((2 S M + M^2) / independent) / (S + M) dB.
//
// The independent bins of a band of `bins` bins of an nfft-point transform
// of a record of npts points and nfft - npts zeros after them: `bins`
// when npts is nfft; else fewer, since the zeros make neighbouring bins
// alike: bins^2 over the sum of the squared correlations of every pair of
// the band's bins (about bins * npts / nfft for a wide band). The squared
// correlations of bins up to OVERLAP_LAGS apart are formed once per record
// (bin_overlap_of); pairs farther apart are summed in closed form (exact
// for bands of up to OVERLAP_LAGS + 1 bins, within 0.3 % above).
constexpr int OVERLAP_LAGS = 32;
struct bin_overlap {
    bool padded = false; // npts < nfft
    double fill = 1;     // npts / nfft
    // Of the squared correlation r(m) of bins m apart: r(1) + ... + r(j)
    // in sum[j], 1 r(1) + ... + j r(j) in lag_sum[j].
    double sum[OVERLAP_LAGS + 1] = {}, lag_sum[OVERLAP_LAGS + 1] = {};
};
bin_overlap bin_overlap_of(int npts, int nfft);
double independent_bins(int bins, const bin_overlap &o);
// The standard error (dB) of the level of a band whose mean powers of A+B
// and A-B are apb and amb, over `independent` independent bins; not a
// number where A+B or A-B has no power (its level a sentinel) or is not a
// number.
float level_se(double apb, double amb, double independent);
