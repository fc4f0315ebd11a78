// Band tables and the two band measures: band_level (spectrum level of a sum,
// a difference or the stimulus) and cross (cross-power of two waveforms).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fft.h"
#include "tarvex.h"

namespace {

// Edges and centres in kHz; row 0 is the whole spectrum, row i >= 1 the band
// from edges[i-1] (inclusive) to edges[i] (exclusive).
constexpr float f1[] = {0.5f, 2.5f};
constexpr float cf1[] = {0.0f, 1.5f};
constexpr float f4[] = {0.354f, 0.707f, 1.414f, 2.828f, 5.657f};
constexpr float cf4[] = {0.0f, 0.5f, 1.0f, 2.0f, 4.0f};
constexpr float f5[] = {0.488f, 1.465f, 2.441f, 3.418f, 4.395f, 5.371f};
constexpr float cf5[] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
constexpr float f12[] = {0.354f, 0.445f, 0.561f, 0.707f, 0.891f, 1.122f, 1.414f,
                         1.782f, 2.245f, 2.828f, 3.564f, 4.49f, 5.657f};
constexpr float cf12[] = {0.0f, 0.397f, 0.5f, 0.63f, 0.794f, 1.0f, 1.26f,
                          1.587f, 2.0f, 2.52f, 3.175f, 4.0f, 5.04f};

} // namespace

const band_table tab_f1 = {f1, cf1, 2};
const band_table tab_f4 = {f4, cf4, 5};
const band_table tab_f5 = {f5, cf5, 6};
const band_table tab_f12 = {f12, cf12, 13};

bin_range row_bins(int row, int n, const float *edges, int min_lo)
{
    int half = n / 2;
    if (row == 0)
        return {1, half};
    // Record length in ms: bin k lies at k / T kHz.
    double T = static_cast<double>(n) * 1000.0 / rate;
    // The nearest bin to T * edge, with .5 rounding up, kept inside the
    // spectrum before it is narrowed.
    auto rnd = [&](float edge) {
        double v = std::floor(T * static_cast<double>(edge) + 0.5);
        return static_cast<int>(std::clamp(v, static_cast<double>(min_lo), static_cast<double>(half + 1)));
    };
    return {rnd(edges[row - 1]), rnd(edges[row])};
}

namespace {

// Level in dB re 0.02 mPa of a mean bin power pw of an n-point transform,
// per hertz unless -r asks for the level per bin.
float bin_level(double pw, int n)
{
    float lev = static_cast<float>(10.0 * std::log10(pw) - 20.0 * std::log10(0.02 * n));
    if (!rflg) {
        double T = static_cast<double>(n) * 1000.0 / rate;
        lev = static_cast<float>(lev - 10.0 * std::log10(1000.0 / T));
    }
    return lev;
}

// rms pressure (mean removed, of the averaged waveform) of a[lo .. hi-1], with
// m as the count; samples outside the transform's n count as zero.
void pressure_line(const char *what, int lo, int hi, int m, int n)
{
    double s1 = 0, s2 = 0;
    for (int i = lo; i < hi; i++) {
        double v = (i >= 0 && i < n) ? a[i] : 0.0;
        s1 += v;
        s2 += v * v;
    }
    double var = (s2 - s1 * s1 / m) / m;
    float p = static_cast<float>(0.5 * std::sqrt(var));
    float lev = static_cast<float>(20.0 * std::log10(p / 0.02));
    std::printf("%s pressure = %6.3f mPa (rms) = %4.1f dB SPL\n", what, p, lev);
}

// Mean over the bins of a row of a per-bin quantity; 0/0, not a number, for a
// row without bins.
template <class PerBin>
double row_mean(int row, int n, const float *edges, PerBin per_bin)
{
    bin_range r = row_bins(row, n, edges, 0);
    double sum = 0;
    int count = 0;
    for (int k = r.lo; k < r.hi; k++, count++)
        sum += per_bin(k);
    return sum / count;
}

} // namespace

void band_level(const int16_t *wave1, const int16_t *wave2, float scale1, float scale2, int16_t mode,
                int16_t n, float *out, const float *edges, int16_t nbands)
{
    for (int i = 0; i < n; i++) {
        double w1 = static_cast<double>(scale1) * wave1[i];
        double w2 = static_cast<double>(scale2) * wave2[i];
        if (mode == 0)
            a[i] = static_cast<float>(w1 + w2);
        else if (mode == 1)
            a[i] = static_cast<float>(w1 - w2);
        else
            a[i] = i < 128 ? static_cast<float>(w1 + w2) : 0.0f;
    }

    if (sflg) {
        int16_t lo = static_cast<int16_t>(itime1);
        int16_t m = static_cast<int16_t>(itime2 - itime1);
        pressure_line("1-2", lo, itime2, m, n);
        pressure_line("tot", 0, n, n, n);
    }

    fast(a, n);

    auto power = [](int k) {
        return static_cast<double>(a[2 * k]) * a[2 * k] + static_cast<double>(a[2 * k + 1]) * a[2 * k + 1];
    };
    for (int row = 0; row < nbands; row++) {
        double pw = row_mean(row, n, edges, power);
        out[row] = pw <= 0 ? -99.0f : bin_level(0.5 * pw, n);
    }
}

void cross(const int16_t *wave1, const int16_t *wave2, float scale1, float scale2, int32_t flag, int32_t n,
           float *out, const float *edges, int32_t nbands)
{
    for (int i = 0; i < n; i++) {
        a[i] = scale1 * static_cast<float>(wave1[i]);
        b[i] = scale2 * static_cast<float>(wave2[i]);
    }

    fast(a, n);
    fast(b, n);

    // Re(A_k conj(B_k)).
    auto cross_power = [](int k) {
        return static_cast<double>(a[2 * k]) * b[2 * k] + static_cast<double>(a[2 * k + 1]) * b[2 * k + 1];
    };
    for (int row = 0; row < nbands; row++) {
        double q = row_mean(row, n, edges, cross_power);
        if (flag == 0)
            out[row] = static_cast<float>(q);
        else
            out[row] = q > 1e-39 ? bin_level(2.0 * q, n) : -400.0f;
    }
}
