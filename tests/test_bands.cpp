// Band measures, group delay and the report's line writers, called directly.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "tarvex.h"

namespace {

struct bins_case {
    const band_table *tab;
    int n;
    int row;
    int lo, hi; // bins lo .. hi-1
};

// Bins of the worked example: n = 512 at 25 kHz, T = 20.48 ms, so an edge of
// e kHz lies at bin 20.48 * e (0.354 kHz -> 7.25 -> 7, 0.707 -> 14.48 -> 14 ...).
const bins_case worked_bins[] = {
    {&octave_bands, 512, 0, 1, 256},   {&octave_bands, 512, 1, 7, 14},      {&octave_bands, 512, 2, 14, 29},
    {&octave_bands, 512, 3, 29, 58},   {&octave_bands, 512, 4, 58, 116},    {&one_khz_bands, 512, 1, 10, 30},
    {&one_khz_bands, 512, 2, 30, 50},  {&one_khz_bands, 512, 3, 50, 70},    {&one_khz_bands, 512, 4, 70, 90},
    {&one_khz_bands, 512, 5, 90, 110}, {&third_octave_bands, 512, 1, 7, 9}, {&third_octave_bands, 512, 2, 9, 11},
    {&wide_band, 512, 1, 10, 51},      {&third_octave_bands, 128, 1, 2, 2}, // T = 5.12: both edges round to bin 2
};

TEST(RowBins, WorkedExampleAt25kHz)
{
    const int32_t rate = 25000;
    for (const bins_case &c : worked_bins) {
        bin_range r = row_bins(c.row, c.n, rate, c.tab->edges, 0);
        EXPECT_EQ(r.lo, c.lo) << "n " << c.n << " row " << c.row;
        EXPECT_EQ(r.hi, c.hi) << "n " << c.n << " row " << c.row;
    }
}

TEST(RowBins, StayInsideTheSpectrum)
{
    // 8 kHz: T = 64 ms for 512 points, and 5.657 kHz lies at bin 362, past
    // the last bin (256): the range ends at n/2 + 1.
    int32_t rate = 8000;
    bin_range top = row_bins(4, 512, rate, octave_bands.edges, 0);
    EXPECT_EQ(top.lo, 181); // 2.828 * 64 = 180.99
    EXPECT_EQ(top.hi, 257);
    // 400 kHz: T = 1.28 ms, 0.354 kHz lies at 0.45: bin 0 for the level
    // measures, bin 1 for the group delay, which reads the bin below.
    rate = 400000;
    EXPECT_EQ(row_bins(1, 512, rate, octave_bands.edges, 0).lo, 0);
    EXPECT_EQ(row_bins(1, 512, rate, octave_bands.edges, 1).lo, 1);
    // 1 Hz: every edge lies far past the spectrum.
    rate = 1;
    bin_range r = row_bins(3, 512, rate, octave_bands.edges, 1);
    EXPECT_EQ(r.lo, 257);
    EXPECT_EQ(r.hi, 257);
}

TEST(RowBins, HalfBinRoundsUp)
{
    // n = 512 at 32 kHz: T = 16 ms; an edge at bin 8.5 belongs to bin 9,
    // and 2.5 kHz lies at bin 40 exactly.
    static const float edges[] = {0.53125f, 2.5f}; // 0.53125 * 16 = 8.5 exactly
    const int32_t rate = 32000;
    bin_range r = row_bins(1, 512, rate, edges, 0);
    EXPECT_EQ(r.lo, 9);
    EXPECT_EQ(r.hi, 40);
}

// The room the measures work in, and what they read: the sample rate, -r
// and car 2's window.
struct measures {
    std::unique_ptr<workspace> ws = std::make_unique<workspace>();
    measure_ctx at(int32_t rate, int16_t rflg = 0, int32_t itime1 = 0, int32_t itime2 = 0)
    {
        return {*ws, rate, rflg, itime1, itime2};
    }
};

std::vector<int16_t> tone(int n, double amp, int bin, double phase = 0)
{
    std::vector<int16_t> w(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        w[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(amp * std::cos(2 * std::numbers::pi * bin * i / n + phase)));
    return w;
}

TEST(BandLevel, ToneOfKnownAmplitudeGivesItsLevel)
{
    measures m;
    const measure_ctx ctx = m.at(25000, 1);
    const int n = 512;
    // A tone on bin 20 (0.977 kHz, octave row 2, bins 14..28) of 1000 units
    // at 0.001 mPa per unit: 1 mPa peak, 0.7071 mPa rms, 30.97 dB SPL. The
    // two averaged copies are the tone itself; a row's level is the mean
    // per-bin level, so the tone's level less 10 log10 of the row's bins.
    std::vector<int16_t> w = tone(n, 1000, 20);
    float out[5];
    band_level(ctx, w.data(), w.data(), 0.001f, 0.001f, 0, n, out, octave_bands.edges, 5);
    double tone_db = 20 * std::log10(1.0 / std::sqrt(2.0) / 0.02);
    EXPECT_NEAR(out[0], tone_db - 10 * std::log10(255.0), 0.01);
    EXPECT_NEAR(out[2], tone_db - 10 * std::log10(15.0), 0.01);
    // Elsewhere only the rounding of the samples to integers shows.
    for (int row : {1, 3, 4})
        EXPECT_LT(out[row], out[2] - 60) << "row " << row;

    // The cross-power of the tone with itself reports the same levels.
    float xo[5];
    cross(ctx, w.data(), w.data(), 0.001f, 0.001f, 1, n, xo, octave_bands.edges, 5);
    for (int row = 0; row < 5; row++)
        EXPECT_NEAR(xo[row], out[row], 1e-4) << "row " << row;
}

TEST(BandLevel, DcAndHalfRateBinsBelongToNoRow)
{
    measures m;
    const measure_ctx ctx = m.at(25000);
    const int n = 256;
    std::vector<int16_t> w(n);
    for (int i = 0; i < n; i++)
        w[static_cast<size_t>(i)] = static_cast<int16_t>(500 + (i % 2 ? -300 : 300));
    float out[2], xo[2];
    band_level(ctx, w.data(), w.data(), 1.0f, 1.0f, 0, n, out, wide_band.edges, 2);
    EXPECT_EQ(out[0], -99.0f);
    EXPECT_EQ(out[1], -99.0f);
    cross(ctx, w.data(), w.data(), 1.0f, 1.0f, 0, n, xo, wide_band.edges, 2);
    EXPECT_EQ(xo[0], 0.0f);
}

TEST(BandLevel, PerHertzIsPerBinLessTheBinSpacing)
{
    measures m;
    const measure_ctx per_bin_ctx = m.at(25000, 1), per_hz_ctx = m.at(25000, 0);
    const int n = 1024;
    std::vector<int16_t> w1(n), w2(n), st(n);
    for (int i = 0; i < n; i++) {
        w1[static_cast<size_t>(i)] = static_cast<int16_t>((i * 7919) % 2001 - 1000);
        w2[static_cast<size_t>(i)] = static_cast<int16_t>((i * 104729) % 1501 - 750);
    }
    const double offset = 10 * std::log10(25000.0 / n);
    for (int mode : {0, 1, 3}) {
        float per_bin[13], per_hz[13];
        band_level(per_bin_ctx, w1.data(), w2.data(), 0.01f, 0.02f, static_cast<int16_t>(mode), n, per_bin,
                   third_octave_bands.edges, 13);
        band_level(per_hz_ctx, w1.data(), w2.data(), 0.01f, 0.02f, static_cast<int16_t>(mode), n, per_hz,
                   third_octave_bands.edges, 13);
        for (int i = 0; i < 13; i++)
            EXPECT_NEAR(per_bin[i] - per_hz[i], offset, 1e-4) << "mode " << mode << " row " << i;
    }
    float x_bin[13], x_hz[13];
    cross(per_bin_ctx, w1.data(), w2.data(), 0.01f, 0.02f, 1, n, x_bin, third_octave_bands.edges, 13);
    cross(per_hz_ctx, w1.data(), w2.data(), 0.01f, 0.02f, 1, n, x_hz, third_octave_bands.edges, 13);
    for (int i = 0; i < 13; i++) {
        if (x_bin[i] == -400.0f)
            EXPECT_EQ(x_hz[i], -400.0f);
        else
            EXPECT_NEAR(x_bin[i] - x_hz[i], offset, 1e-4) << "row " << i;
    }
}

TEST(BandLevel, StimulusModeUsesOnlyTheFirst128Samples)
{
    measures m;
    const measure_ctx ctx = m.at(25000);
    const int n = 512;
    std::vector<int16_t> w = tone(n, 1000, 40), head = w;
    for (int i = 128; i < n; i++)
        head[static_cast<size_t>(i)] = 0;
    std::vector<int16_t> tail = w;
    for (int i = 128; i < n; i++)
        tail[static_cast<size_t>(i)] = static_cast<int16_t>(-w[static_cast<size_t>(i)] + 77);
    float o1[5], o2[5], o3[5];
    band_level(ctx, w.data(), w.data(), 0.01f, 0.01f, 3, n, o1, octave_bands.edges, 5);
    band_level(ctx, tail.data(), tail.data(), 0.01f, 0.01f, 3, n, o2, octave_bands.edges, 5);
    band_level(ctx, head.data(), head.data(), 0.01f, 0.01f, 0, n, o3, octave_bands.edges, 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(o1[i], o2[i]);
        EXPECT_EQ(o1[i], o3[i]);
    }
}

TEST(BandLevel, RowWithoutBinsIsNotANumber)
{
    measures m;
    const measure_ctx ctx = m.at(25000);
    const int n = 128; // third-octave row 1 has no bins
    std::vector<int16_t> w = tone(n, 1000, 3);
    float lv[13], x0[13], x1[13];
    band_level(ctx, w.data(), w.data(), 1.0f, 1.0f, 0, n, lv, third_octave_bands.edges, 13);
    cross(ctx, w.data(), w.data(), 1.0f, 1.0f, 0, n, x0, third_octave_bands.edges, 13);
    cross(ctx, w.data(), w.data(), 1.0f, 1.0f, 1, n, x1, third_octave_bands.edges, 13);
    EXPECT_TRUE(std::isnan(lv[1]));
    EXPECT_TRUE(std::isnan(x0[1]));
    EXPECT_EQ(x1[1], -400.0f);
}

TEST(BandLevel, LowRateNeverReadsPastTheSpectrum)
{
    // At 8 kHz the upper octave band reaches past half the sample rate; the
    // walk stops at the last bin. The work arrays past the spectrum hold a
    // marker that must not show up in any row.
    measures m;
    const measure_ctx ctx = m.at(8000, 1);
    const int n = 256;
    std::vector<int16_t> w = tone(n, 1000, 100);
    for (int i = n + 2; i < WORK_LEN; i++)
        m.ws->a[i] = m.ws->b[i] = 1e30f;
    float lv[5], xo[5];
    band_level(ctx, w.data(), w.data(), 0.001f, 0.001f, 0, n, lv, octave_bands.edges, 5);
    cross(ctx, w.data(), w.data(), 0.001f, 0.001f, 0, n, xo, octave_bands.edges, 5);
    // T = 32 ms: row 4 spans bins 90 (2.828 * 32 = 90.5, less a little) to
    // 128, the last: 39 bins, the tone on one of them.
    double tone_db = 20 * std::log10(1.0 / std::sqrt(2.0) / 0.02);
    EXPECT_NEAR(lv[4], tone_db - 10 * std::log10(39.0), 0.01);
    EXPECT_LT(xo[4], 1e20f);
}

TEST(Cross, IdenticalAndOppositeWaveforms)
{
    measures m;
    const measure_ctx ctx = m.at(25000);
    const int n = 512;
    std::vector<int16_t> w(n), neg(n);
    for (int i = 0; i < n; i++) {
        w[static_cast<size_t>(i)] = static_cast<int16_t>((i * 37) % 401 - 200);
        neg[static_cast<size_t>(i)] = static_cast<int16_t>(-w[static_cast<size_t>(i)]);
    }
    float lv[13], x1[13], x0[13];
    band_level(ctx, w.data(), w.data(), 0.5f, 0.5f, 1, n, lv, third_octave_bands.edges, 13);
    cross(ctx, w.data(), neg.data(), 0.5f, 0.5f, 1, n, x1, third_octave_bands.edges, 13);
    cross(ctx, w.data(), neg.data(), 0.5f, 0.5f, 0, n, x0, third_octave_bands.edges, 13);
    for (int i = 0; i < 13; i++) {
        EXPECT_EQ(lv[i], -99.0f) << "row " << i;
        EXPECT_EQ(x1[i], -400.0f) << "row " << i;
        EXPECT_LE(x0[i], 0.0f) << "row " << i;
    }
}

// -s lines: the rms pressure, mean removed, of the averaged waveform.
std::string pressure_lines(const std::vector<int16_t> &w, int n, int t1, int t2, int16_t mode = 0)
{
    measures m;
    const measure_ctx ctx = m.at(25000, 0, t1, t2);
    float out[5];
    pressure p;
    band_level(ctx, w.data(), w.data(), 0.001f, 0.001f, mode, static_cast<int16_t>(n), out, octave_bands.edges, 5, &p);
    std::string lines;
    wrpress(lines, p);
    return lines;
}

TEST(PressureLines, KnownWaveform)
{
    const int n = 256;
    // 300 + 1000 * (-1)^i units at 0.001 mPa: mean 0.3 mPa, 1 mPa about it,
    // so 1.000 mPa rms and 20 log10(1 / 0.02) = 34.0 dB over any even window.
    std::vector<int16_t> w(n);
    for (int i = 0; i < n; i++)
        w[static_cast<size_t>(i)] = static_cast<int16_t>(300 + (i % 2 ? -1000 : 1000));
    EXPECT_EQ(pressure_lines(w, n, 10, 110), "1-2 pressure =  1.000 mPa (rms) = 34.0 dB SPL\n"
                                             "tot pressure =  1.000 mPa (rms) = 34.0 dB SPL\n");

    // A window reaching past the waveform counts zeros there: 10 samples of
    // +-1 mPa (the mean of the two copies) and 10 zeros give 0.707 mPa.
    std::vector<int16_t> z(n);
    for (int i = 0; i < n; i++)
        z[static_cast<size_t>(i)] = static_cast<int16_t>(i % 2 ? -1000 : 1000);
    std::string s = pressure_lines(z, n, n - 10, n + 10);
    EXPECT_EQ(s.substr(0, s.find('\n') + 1), "1-2 pressure =  0.707 mPa (rms) = 31.0 dB SPL\n");
    // The same before the start of the waveform.
    s = pressure_lines(z, n, -10, 10);
    EXPECT_EQ(s.substr(0, s.find('\n') + 1), "1-2 pressure =  0.707 mPa (rms) = 31.0 dB SPL\n");

    // In the stimulus mode everything from sample 128 on is zero.
    s = pressure_lines(z, n, 128, 200, 3);
    EXPECT_EQ(s.substr(0, s.find('\n') + 1), "1-2 pressure =  0.000 mPa (rms) = -inf dB SPL\n");
}

TEST(PressureLines, EmptyOrReversedWindowPrintsWhatTheArithmeticGives)
{
    std::vector<int16_t> w = tone(256, 1000, 5);
    std::string empty = pressure_lines(w, 256, 50, 50);
    EXPECT_NE(empty.find("1-2 pressure =    nan mPa") == std::string::npos ? empty.find("1-2 pressure =   -nan mPa")
                                                                           : 0,
              std::string::npos)
        << empty;
    std::string reversed = pressure_lines(w, 256, 60, 50);
    EXPECT_EQ(reversed.substr(0, reversed.find('\n') + 1), "1-2 pressure = -0.000 mPa (rms) = -inf dB SPL\n");
}

// The four cross-powers of a file, from one spectrum of each response, are
// the values of cross() for each pair to the bit: per hertz and per band,
// for two different waveforms, opposite ones (a negative cross-power, the
// sentinel level), a silent one and a row past the spectrum (8 kHz).
TEST(Cross, FourCrossPowersFromTwoSpectraAreCrossOfEachPair)
{
    const int n = 512;
    std::vector<int16_t> w(n), other(n), neg(n), silent(n);
    for (int i = 0; i < n; i++) {
        w[static_cast<size_t>(i)] = static_cast<int16_t>((i * 7919) % 2001 - 1000);
        other[static_cast<size_t>(i)] = static_cast<int16_t>((i * 104729) % 1501 - 750);
        neg[static_cast<size_t>(i)] = static_cast<int16_t>(-w[static_cast<size_t>(i)]);
    }
    struct pair_case {
        const std::vector<int16_t> *a, *b;
        int32_t rate;
        int16_t rflg;
    };
    const pair_case cases[] = {{&w, &other, 25000, 0},
                               {&w, &other, 25000, 1},
                               {&w, &neg, 25000, 0},
                               {&w, &silent, 25000, 0},
                               {&w, &other, 8000, 0}};
    for (const pair_case &c : cases) {
        measures m;
        const measure_ctx ctx = m.at(c.rate, c.rflg);
        const int16_t *a = c.a->data(), *b = c.b->data();
        const float sa = 0.01f, sb = 0.02f;
        float aa[13], bb[13], ab[13], axb[13];
        cross_powers(ctx, a, b, sa, sb, n, {aa, bb, ab, axb}, third_octave_bands.edges, 13);
        float want_aa[13], want_bb[13], want_ab[13], want_axb[13];
        cross(ctx, a, a, sa, sa, 0, n, want_aa, third_octave_bands.edges, 13);
        cross(ctx, b, b, sb, sb, 0, n, want_bb, third_octave_bands.edges, 13);
        cross(ctx, a, b, sa, sb, 0, n, want_ab, third_octave_bands.edges, 13);
        cross(ctx, a, b, sa, sb, 1, n, want_axb, third_octave_bands.edges, 13);
        for (int i = 0; i < 13; i++) {
            const std::string at =
                "rate " + std::to_string(c.rate) + " -r " + std::to_string(c.rflg) + " row " + std::to_string(i);
            // Bits, so that a row without bins (NaN) compares as well.
            EXPECT_EQ(std::bit_cast<uint32_t>(aa[i]), std::bit_cast<uint32_t>(want_aa[i])) << at;
            EXPECT_EQ(std::bit_cast<uint32_t>(bb[i]), std::bit_cast<uint32_t>(want_bb[i])) << at;
            EXPECT_EQ(std::bit_cast<uint32_t>(ab[i]), std::bit_cast<uint32_t>(want_ab[i])) << at;
            EXPECT_EQ(std::bit_cast<uint32_t>(axb[i]), std::bit_cast<uint32_t>(want_axb[i])) << at;
        }
    }
}

// The three band levels of a file in one call are band_level's values for
// each waveform to the bit, -s figures too: per hertz and per band, two
// different responses, opposite ones (A+B silent), and a row past the
// spectrum (8 kHz).
TEST(BandLevel, ThreeLevelsInOneWalkAreBandLevelOfEach)
{
    const int n = 512;
    std::vector<int16_t> w(n), other(n), neg(n), stim(n);
    for (int i = 0; i < n; i++) {
        w[static_cast<size_t>(i)] = static_cast<int16_t>((i * 7919) % 2001 - 1000);
        other[static_cast<size_t>(i)] = static_cast<int16_t>((i * 104729) % 1501 - 750);
        neg[static_cast<size_t>(i)] = static_cast<int16_t>(-w[static_cast<size_t>(i)]);
        stim[static_cast<size_t>(i)] = static_cast<int16_t>((i * 31) % 255 - 127);
    }
    struct level_case {
        const std::vector<int16_t> *a, *b;
        int32_t rate;
        int16_t rflg;
    };
    const level_case cases[] = {
        {&w, &other, 25000, 0}, {&w, &other, 25000, 1}, {&w, &neg, 25000, 0}, {&w, &other, 8000, 0}};
    auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    for (const level_case &c : cases) {
        measures m;
        const measure_ctx ctx = m.at(c.rate, c.rflg, 10, 300);
        const int16_t *a = c.a->data(), *b = c.b->data();
        const float sa = 0.01f, sb = 0.02f, ss = 0.005f;
        float rows[3][13];
        pressure press[3];
        band_levels(ctx, {a, b, sa, sb, stim.data(), ss}, n,
                    {rows[0], rows[1], rows[2], &press[0], &press[1], &press[2]}, third_octave_bands.edges, 13);
        const level_waves one[3] = {
            {a, b, sa, sb, nullptr, 0}, {a, b, sa, sb, nullptr, 0}, {stim.data(), stim.data(), ss, ss, nullptr, 0}};
        const int16_t modes[3] = {BAND_SUM, BAND_DIFF, BAND_STIM};
        for (int k = 0; k < 3; k++) {
            float want[13];
            pressure want_p;
            band_level(ctx, one[k].wave1, one[k].wave2, one[k].scale1, one[k].scale2, modes[k], n, want,
                       third_octave_bands.edges, 13, &want_p);
            const std::string at =
                "rate " + std::to_string(c.rate) + " -r " + std::to_string(c.rflg) + " level " + std::to_string(k);
            for (int i = 0; i < 13; i++)
                EXPECT_EQ(bits(rows[k][i]), bits(want[i])) << at << " row " << i;
            EXPECT_EQ(bits(press[k].win_mpa), bits(want_p.win_mpa)) << at;
            EXPECT_EQ(bits(press[k].win_db), bits(want_p.win_db)) << at;
            EXPECT_EQ(bits(press[k].tot_mpa), bits(want_p.tot_mpa)) << at;
            EXPECT_EQ(bits(press[k].tot_db), bits(want_p.tot_db)) << at;
        }
    }
}

TEST(GroupDelay, PureDelay)
{
    // A unit sample at 0.4 ms (index 10 at 25 kHz): every bin's phase falls
    // by 0.4 ms worth per bin. Row 0 starts at bin 1, whose lower neighbour is
    // the cleared DC bin: 254 of its 255 equal-power bins at 0.4 ms give
    // 0.4 * 254 / 255 = 0.3984 ms.
    measures m;
    const measure_ctx ctx = m.at(25000);
    float *a = m.ws->a;
    std::fill(a, a + WORK_LEN, 0.0f);
    a[10] = 1;
    float out[5];
    gdelay(ctx, a, 512, out, octave_bands.edges, 5);
    // The divisor 6.2832 stands for 2 pi: 0.4 * 6.283185 / 6.2832 per bin.
    const double per_bin = 0.4 * 2 * std::numbers::pi / 6.2832;
    EXPECT_NEAR(out[0], per_bin * 254 / 255, 1e-5);
    EXPECT_EQ(std::lround(out[0] * 1e4), 3984);
    for (int i = 1; i < 5; i++) {
        EXPECT_NEAR(out[i], per_bin, 1e-5) << "row " << i;
        EXPECT_EQ(std::lround(out[i] * 1e4), 4000) << "row " << i;
    }
}

TEST(GroupDelay, AllZeroWaveformAndEmptyRowAreNotANumber)
{
    measures m;
    const measure_ctx ctx = m.at(25000);
    float *a = m.ws->a;
    std::fill(a, a + WORK_LEN, 0.0f);
    float out[13];
    gdelay(ctx, a, 512, out, octave_bands.edges, 5);
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(std::isnan(out[i]));
    std::fill(a, a + WORK_LEN, 0.0f);
    a[3] = 1;
    gdelay(ctx, a, 128, out, third_octave_bands.edges, 13);
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_FALSE(std::isnan(out[2]));
}

// The group delay in ms between bin k-1 (re_prev, im_prev) and bin k (re,
// im) of a record t_ms long, as the analysis defines it: minus the phase
// step in turns, by atan2(re, im), wrapped into [-0.5, 0.5] (strictly),
// with 6.2832 for 2 pi; 0 when either bin has no power.
double cgd(double re, double im, double re_prev, double im_prev, double t_ms)
{
    if (re * re + im * im == 0 || re_prev * re_prev + im_prev * im_prev == 0)
        return 0;
    double d = (std::atan2(re, im) - std::atan2(re_prev, im_prev)) / 6.2832;
    if (d < -0.5)
        d += 1;
    else if (d > 0.5)
        d -= 1;
    return t_ms * d;
}

TEST(GroupDelay, EveryRowIsThePowerWeightedMeanOfCgd)
{
    // A waveform with zero bins among the others: the weighting by power and
    // the zero-power rule of cgd, bin by bin, give each row to the bit.
    const int32_t rate = 25000;
    measures m;
    const measure_ctx ctx = m.at(rate);
    float *a = m.ws->a;
    const int n = 1024;
    std::fill(a, a + WORK_LEN, 0.0f);
    for (int i = 0; i < n / 2; i++)
        a[i] = static_cast<float>((i * 7919) % 201 - 100) * 0.01f;
    float out[13];
    gdelay(ctx, a, n, out, third_octave_bands.edges, 13);
    // gdelay leaves its spectrum in a.
    std::vector<float> x(a, a + n + 2);
    double T = n * 1000.0 / rate;
    for (int row = 0; row < 13; row++) {
        bin_range r = row_bins(row, n, rate, third_octave_bands.edges, 1);
        double w = 0, p = 0;
        for (size_t k = static_cast<size_t>(r.lo); k < static_cast<size_t>(r.hi); k++) {
            double re = x[2 * k], im = x[2 * k + 1];
            double pk = re * re + im * im;
            w += cgd(re, im, x[2 * k - 2], x[2 * k - 1], T) * pk;
            p += pk;
        }
        EXPECT_EQ(out[row], static_cast<float>(w / p)) << "row " << row;
    }
}

TEST(GroupDelay, CgdWrapsStrictly)
{
    // atan2(re, im): re = 1, im = 0 is a quarter turn; re = 0, im = -1 a
    // half turn.
    EXPECT_EQ(cgd(0, 0, 1, 1, 10), 0);
    EXPECT_EQ(cgd(1, 1, 0, 0, 10), 0);
    const double q = std::numbers::pi / 2 / 6.2832;
    EXPECT_DOUBLE_EQ(cgd(1, 0, 0, 1, 10), 10 * q);  // +quarter turn
    EXPECT_DOUBLE_EQ(cgd(0, 1, 1, 0, 10), -10 * q); // -quarter turn
    // From just below +pi to just above -pi: d about -1 turn + a little,
    // wrapped by adding exactly 1.
    double d = (std::atan2(-0.01, -1.0) - std::atan2(0.01, -1.0)) / 6.2832;
    EXPECT_DOUBLE_EQ(cgd(-0.01, -1, 0.01, -1, 2), 2 * (d + 1));
    // A step of exactly half a turn by the 6.2832 divisor stays as it is.
    EXPECT_LT(std::numbers::pi / 6.2832, 0.5);
    EXPECT_DOUBLE_EQ(cgd(0, -1, 0, 1, 1), std::numbers::pi / 6.2832);
}

std::string captured(void (*f)(std::string &, const char *, const float *, int16_t, const char *), const char *label,
                     const float *v, int16_t n, const char *unit)
{
    std::string line;
    f(line, label, v, n, unit);
    return line;
}

// Without rows (no bands) a measure writes no row and still leaves what it
// leaves with them: its spectra in the workspace, and the -s figures. Each
// measure against itself with the octave table, bit for bit.
TEST(BandLevel, WithoutRowsTheSpectraAndPressuresAreLeftAsWithRows)
{
    const int n = 512;
    std::vector<int16_t> w(n), other(n);
    for (int i = 0; i < n; i++) {
        w[static_cast<size_t>(i)] = static_cast<int16_t>((i * 7919) % 2001 - 1000);
        other[static_cast<size_t>(i)] = static_cast<int16_t>((i * 104729) % 1501 - 750);
    }
    auto same = [](const float *x, const float *y, int count) {
        for (int k = 0; k < count; k++)
            if (std::bit_cast<uint32_t>(x[k]) != std::bit_cast<uint32_t>(y[k]))
                return false;
        return true;
    };
    // Each measure with nbands rows into out (5 floats per row kind).
    struct measure_case {
        const char *name;
        void (*run)(const measure_ctx &ctx, const std::vector<int16_t> &a, const std::vector<int16_t> &b, float *out,
                    pressure *p, int16_t nbands);
    };
    const measure_case cases[] = {
        {"band_level",
         [](const measure_ctx &ctx, const std::vector<int16_t> &a, const std::vector<int16_t> &b, float *out,
            pressure *p, int16_t nb) {
             band_level(ctx, a.data(), b.data(), 0.01f, 0.02f, BAND_SUM, n, out, octave_bands.edges, nb, p);
         }},
        {"band_levels",
         [](const measure_ctx &ctx, const std::vector<int16_t> &a, const std::vector<int16_t> &b, float *out,
            pressure *p, int16_t nb) {
             band_levels(ctx, {a.data(), b.data(), 0.01f, 0.02f, a.data(), 0.005f}, n,
                         {out, out + 5, out + 10, &p[0], &p[1], &p[2], out + 15}, octave_bands.edges, nb);
         }},
        {"cross", [](const measure_ctx &ctx, const std::vector<int16_t> &a, const std::vector<int16_t> &b, float *out,
                     pressure *,
                     int16_t nb) { cross(ctx, a.data(), b.data(), 0.01f, 0.02f, 1, n, out, octave_bands.edges, nb); }},
        {"cross_powers",
         [](const measure_ctx &ctx, const std::vector<int16_t> &a, const std::vector<int16_t> &b, float *out,
            pressure *, int16_t nb) {
             cross_powers(ctx, a.data(), b.data(), 0.01f, 0.02f, n, {out, out + 5, out + 10, out + 15},
                          octave_bands.edges, nb);
         }},
        {"gdelay",
         [](const measure_ctx &ctx, const std::vector<int16_t> &a, const std::vector<int16_t> &, float *out,
            pressure *, int16_t nb) {
             for (int i = 0; i < n; i++)
                 ctx.ws.delay[i] = 0.01f * static_cast<float>(a[static_cast<size_t>(i)]);
             gdelay(ctx, ctx.ws.delay, n, out, octave_bands.edges, nb);
         }},
    };
    for (const measure_case &c : cases) {
        SCOPED_TRACE(c.name);
        measures with, without;
        float rows[20], none[20];
        std::fill(std::begin(rows), std::end(rows), -1.0f);
        std::fill(std::begin(none), std::end(none), -1.0f);
        pressure p_with[3]{}, p_without[3]{};
        c.run(with.at(25000, 0, 10, 300), w, other, rows, p_with, 5);
        c.run(without.at(25000, 0, 10, 300), w, other, none, p_without, 0);
        for (float v : none)
            EXPECT_EQ(v, -1.0f); // no row written
        EXPECT_NE(rows[0], -1.0f);
        EXPECT_TRUE(same(with.ws->a, without.ws->a, n + 2));
        EXPECT_TRUE(same(with.ws->b, without.ws->b, n + 2));
        EXPECT_TRUE(same(with.ws->c, without.ws->c, n + 2));
        EXPECT_TRUE(same(with.ws->delay, without.ws->delay, n + 2));
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(std::bit_cast<uint32_t>(p_with[k].win_db), std::bit_cast<uint32_t>(p_without[k].win_db));
            EXPECT_EQ(std::bit_cast<uint32_t>(p_with[k].tot_mpa), std::bit_cast<uint32_t>(p_without[k].tot_mpa));
        }
    }
}

TEST(Transform, ALengthFastRefusesEndsTheProgramWithItsMessage)
{
    // Unreachable from a recording (every length is nto2 of two points or
    // more): a fault of the analysis stops it before the array is touched.
    std::vector<float> x(8, 1.0f);
    EXPECT_DEATH(transform(x.data(), 6), "^fast: n is not a power of two\n$");
    transform(x.data(), 4);
    EXPECT_EQ(x[0], 4.0f); // the sum of the four ones
}

TEST(ReportLines, HeaderAndDataLines)
{
    EXPECT_EQ(captured(wrhdln, "ALL", wide_band.centres, 2, "kHz"), "            ALL   1.50  kHz\n");
    EXPECT_EQ(captured(wrhdln, "ALL", octave_bands.centres, 5, "kHz"),
              "            ALL   0.50   1.00   2.00   4.00  kHz\n");
    EXPECT_EQ(
        captured(wrhdln, "ALL", third_octave_bands.centres, 13, "kHz"),
        "            ALL   0.40   0.50   0.63   0.79   1.00   1.26   1.59   2.00   2.52   3.17   4.00   5.04  kHz\n");
    EXPECT_EQ(captured(wrhdln, "ALL", one_khz_bands.centres, 6, "kHz"),
              "            ALL   1.00   2.00   3.00   4.00   5.00  kHz\n");
    const float v[] = {100.0f, -99.0f, -400.0f, 3.25f, 12345.6f};
    EXPECT_EQ(captured(wrdtln, "  REP:", v, 5, "% "), "    REP:  100.0  -99.0 -400.0    3.2 12345.6  % \n");
    EXPECT_EQ(captured(wrdtln, "delay:", v, 0, "ms"), "  delay:  ms\n");
}

} // namespace
