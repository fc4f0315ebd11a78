// The arithmetic of levels that does not depend on the file in hand: a
// band's bins, the record length, and a level from a mean power.
#include "analysis/levels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double record_ms(int n, int32_t fs)
{
    return static_cast<double>(n) * 1000.0 / fs;
}

level_terms level_terms_of(int n, int32_t fs)
{
    return {20.0 * std::log10(REF_MPA * n), 10.0 * std::log10(1000.0 / record_ms(n, fs))};
}

float bin_level(double pw, const level_terms &lt, bool per_band)
{
    float lev = static_cast<float>(10.0 * std::log10(pw) - lt.norm);
    if (!per_band)
        lev = static_cast<float>(lev - lt.spacing_db);
    return lev;
}

float sum_level(double pw, const level_terms &lt, bool per_band)
{
    // The sum of two copies has four times the power of their mean: half
    // of it is twice the mean's power, as cross() reports it.
    return pw <= 0 ? NO_LEVEL : bin_level(0.5 * pw, lt, per_band);
}

bin_overlap bin_overlap_of(int npts, int nfft)
{
    bin_overlap o;
    if (npts >= nfft)
        return o;
    o.padded = true;
    o.fill = static_cast<double>(npts) / nfft;
    // The noise of bins k and k + m of the transform of npts samples
    // followed by zeros is correlated by D(m) / npts, where D is the
    // transform of the record's npts ones: |D(m)| = |sin(pi m npts / nfft)
    // / sin(pi m / nfft)| (0 for every m != 0 when npts is nfft). The two
    // sines come from rotations by one bin's angle. A band has at most
    // nfft / 2 + 1 bins, so no lag beyond nfft / 2 is needed, and up to
    // there sin(pi m / nfft) > 0.
    const int lags = std::min(OVERLAP_LAGS, nfft / 2);
    const double step = std::numbers::pi / nfft;
    const double c1 = std::cos(step), s1 = std::sin(step);
    const double c2 = std::cos(step * npts), s2 = std::sin(step * npts);
    double x1 = 1, y1 = 0, x2 = 1, y2 = 0; // cos and sin of m * step, and of m * step * npts
    const double np = npts;
    for (int m = 1; m <= lags; m++) {
        const double u1 = x1 * c1 - y1 * s1, u2 = x2 * c2 - y2 * s2;
        y1 = x1 * s1 + y1 * c1;
        y2 = x2 * s2 + y2 * c2;
        x1 = u1;
        x2 = u2;
        const double d = y2 / (y1 * np);
        o.sum[m] = o.sum[m - 1] + d * d;
        o.lag_sum[m] = o.lag_sum[m - 1] + m * (d * d);
    }
    return o;
}

double independent_bins(int bins, const bin_overlap &o)
{
    if (!o.padded || bins <= 1)
        return bins;
    // A bin's power varies with another's by the square of their noise's
    // correlation r(m), so the band's pairs, m apart bins - m times each
    // way, add up to bins + 2 sum_{m=1}^{bins-1} (bins - m) r(m) times one
    // bin's variance.
    const double k = bins;
    const int near = std::min(bins - 1, OVERLAP_LAGS);
    double pairs = k * o.sum[near] - o.lag_sum[near];
    if (bins - 1 > OVERLAP_LAGS) {
        // Farther apart, r(m) is about 1 / (2 pi^2 fill^2 m^2): the sine
        // squared of the numerator is 1/2 on average over the lags, the
        // one of the denominator (pi m / nfft)^2. Its sum weighted by bins
        // - m over m = OVERLAP_LAGS + 1 .. bins - 1 is taken as the
        // integral from half a lag below to half a lag above.
        const double lo = OVERLAP_LAGS + 0.5, hi = k - 0.5;
        pairs +=
            (k * (1 / lo - 1 / hi) - std::log(hi / lo)) / (2 * std::numbers::pi * std::numbers::pi * o.fill * o.fill);
    }
    return k * k / (k + 2 * pairs);
}

float level_se(double apb, double amb, double independent)
{
    if (!(apb > 0) || !(amb > 0))
        return std::nanf("");
    // With u = M / P: S + M = P and 2 S M + M^2 = M (2 P - M) where S > 0,
    // so sqrt(2 S M + M^2) / (S + M) = sqrt(u (2 - u)); 1 where S is 0.
    // (No quotient that overflows: u lies in (0, 1) or the factor is 1.)
    const double u = amb / apb;
    const double spread = u >= 1 ? 1.0 : std::sqrt(u * (2.0 - u));
    return static_cast<float>(10.0 / std::numbers::ln10 * spread / std::sqrt(independent));
}

bin_range row_bins(int row, int n, int32_t fs, const float *edges, int min_lo)
{
    int half = n / 2;
    if (row == 0)
        return {1, half};
    double T = record_ms(n, fs);
    // The nearest bin to T * edge, with .5 rounding up. It is clamped into
    // the spectrum before it is narrowed: a low rate (or a short record)
    // would otherwise walk past the n + 2 values of the packed spectrum
    // (and, for the group delay, before bin 1, whose lower neighbour it
    // reads).
    auto rnd = [&](float edge) {
        double v = std::floor(T * static_cast<double>(edge) + 0.5);
        return static_cast<int>(std::clamp(v, static_cast<double>(min_lo), static_cast<double>(half + 1)));
    };
    return {rnd(edges[row - 1]), rnd(edges[row])};
}
