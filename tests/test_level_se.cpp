// The standard error of each band's A+B level: its arithmetic against
// cases worked out by hand and a brute-force sum over the bins' pairs.
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "tarvex.h"

namespace {

const double db = 10.0 / std::numbers::ln10; // dB per neper of power

// A band of pure noise (A+B no stronger than A-B) varies by its mean over
// independent bins alone: 10 / ln 10 / sqrt(bins) dB. With an emission of
// S = P - M, sqrt(2 S M + M^2) / (S + M); the error falls as the S/N
// grows, as sqrt(2 M / P) far above the noise. No power in A+B or A-B (a
// sentinel level), or a figure that is not a number, gives no error.
TEST(LevelSe, WorkedCases)
{
    struct se_case {
        double apb, amb, bins, want;
    };
    const se_case cases[] = {
        {1.0, 1.0, 10, db / std::sqrt(10.0)},
        {0.5, 2.0, 10, db / std::sqrt(10.0)},                                  // A+B below its noise: S = 0
        {2.0, 1.0, 10, db * std::sqrt(2 * 1 * 1 + 1.0) / 2 / std::sqrt(10.0)}, // S = M
        {101.0, 1.0, 25, db * std::sqrt(2 * 100 * 1 + 1.0) / 101 / 5},         // S/N 20 dB
        {1e30, 1e-10, 4, db * std::sqrt(2e-40) / 2},                           // far above: sqrt(2 M / P)
        {1.0, 1.0, 5.5, db / std::sqrt(5.5)},                                  // fewer independent bins than bins
    };
    for (const se_case &c : cases) {
        const float got = level_se(c.apb, c.amb, c.bins);
        EXPECT_NEAR(got, c.want, 2e-7 * c.want) << c.apb << " " << c.amb << " " << c.bins;
    }
    const double nan = std::nan("");
    const double none[][2] = {{0.0, 1.0}, {1.0, 0.0}, {-1.0, 1.0}, {nan, 1.0}, {1.0, nan}};
    for (const auto &pair : none)
        EXPECT_TRUE(std::isnan(level_se(pair[0], pair[1], 10))) << pair[0] << " " << pair[1];
}

// The independent bins of a band, against the sum over every pair of its
// bins of the squared correlation of their noise, formed here from the
// transform of the record's window (npts ones, then zeros) by brute force:
// all of a band's bins where there are no zeros, about bins * npts / nfft
// in a wide band, and one bin is always one. Exact up to 33 bins (the
// pairs up to 32 bins apart are summed as they are), within 0.3 % beyond.
TEST(LevelSe, IndependentBinsOfAZeroPaddedRecord)
{
    auto brute = [](int bins, int npts, int nfft) {
        std::vector<std::complex<double>> w(static_cast<size_t>(bins));
        for (int m = 0; m < bins; m++)
            for (int t = 0; t < npts; t++)
                w[static_cast<size_t>(m)] += std::polar(1.0, -2.0 * std::numbers::pi * m * t / nfft);
        double pairs = 0;
        for (int k = 0; k < bins; k++)
            for (int j = 0; j < bins; j++)
                pairs += std::norm(w[static_cast<size_t>(std::abs(k - j))]) / (double(npts) * npts);
        return double(bins) * bins / pairs;
    };
    struct bins_case {
        int bins, npts, nfft;
    };
    const bins_case cases[] = {{10, 300, 512},  {29, 300, 512},     {33, 300, 512},    {34, 300, 512},
                               {255, 300, 512}, {15, 3000, 4096},   {160, 3000, 4096}, {2047, 3000, 4096},
                               {20, 257, 512},  {2049, 4095, 4096}, {2, 300, 512},     {256, 300, 512},
                               {3, 3, 4},       {9, 10, 16},        {58, 2049, 4096}};
    for (const bins_case &c : cases) {
        const double want = brute(c.bins, c.npts, c.nfft);
        EXPECT_NEAR(independent_bins(c.bins, bin_overlap_of(c.npts, c.nfft)), want,
                    (c.bins <= OVERLAP_LAGS + 1 ? 1e-9 : 3e-3) * want)
            << c.bins << " bins, " << c.npts << " of " << c.nfft;
    }
    for (int bins : {1, 10, 2047})
        EXPECT_EQ(independent_bins(bins, bin_overlap_of(4096, 4096)), bins);
    EXPECT_EQ(independent_bins(1, bin_overlap_of(300, 512)), 1);
    EXPECT_EQ(independent_bins(0, bin_overlap_of(300, 512)), 0);
    // A wide band of a record half of its transform: half its bins, less
    // a little for the correlation reaching past its edges.
    const double half = independent_bins(400, bin_overlap_of(2048, 4096));
    EXPECT_GT(half, 0.5 * 400);
    EXPECT_LT(half, 0.5 * 400 * 1.02);
}

} // namespace
