// The arithmetic of levels that does not depend on the file in hand: a
// band's bins, the record length, and a level from a mean power.
#include "analysis/levels.h"

#include <algorithm>
#include <cmath>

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
