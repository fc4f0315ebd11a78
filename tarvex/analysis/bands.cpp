// Band tables and the two band measures: band_level (spectrum level of a sum,
// a difference or the stimulus) and cross (cross-power of two waveforms).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "analysis/bands.h"
#include "analysis/lanes.h"

#include "fft.h"

namespace {

// Edges and centres in kHz, each the float nearest to its decimal value.
constexpr float wide_edges[] = {0.5f, 2.5f};
constexpr float wide_centre[] = {0.0f, 1.5f};
constexpr float octave_edges[] = {0.354f, 0.707f, 1.414f, 2.828f, 5.657f};
constexpr float octave_centres[] = {0.0f, 0.5f, 1.0f, 2.0f, 4.0f};
constexpr float one_khz_edges[] = {0.488f, 1.465f, 2.441f, 3.418f, 4.395f, 5.371f};
constexpr float one_khz_centres[] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
constexpr float third_octave_edges[] = {0.354f, 0.445f, 0.561f, 0.707f, 0.891f, 1.122f, 1.414f,
                                        1.782f, 2.245f, 2.828f, 3.564f, 4.49f,  5.657f};
constexpr float third_octave_centres[] = {0.0f,   0.397f, 0.5f,  0.63f,  0.794f, 1.0f, 1.26f,
                                          1.587f, 2.0f,   2.52f, 3.175f, 4.0f,   5.04f};

// rms pressure (mean removed, of the averaged waveform: hence the 0.5) and
// its level over w[lo .. hi-1], with m as the count; samples outside the
// transform's n count as zero.
void pressure_of(const float *w, int lo, int hi, int m, int n, float &mpa, float &db)
{
    double s1 = 0, s2 = 0;
    for (int i = lo; i < hi; i++) {
        double v = (i >= 0 && i < n) ? w[i] : 0.0;
        s1 += v;
        s2 += v * v;
    }
    double var = (s2 - s1 * s1 / m) / m;
    mpa = static_cast<float>(0.5 * std::sqrt(var));
    db = static_cast<float>(20.0 * std::log10(mpa / REF_MPA));
}

// Mean over the bins of each row of M per-bin quantities v[m][k]; 0/0,
// not a number, for a row without bins (kept: the report prints it as nan,
// and REP, S/N and the delay follow from it the same way). With counts,
// also each row's number of bins there.
template <size_t M>
void row_means(int n, int32_t fs, const float *edges, int nrows, const double *const (&v)[M], double (*mean)[M],
               int *counts = nullptr)
{
    bin_range rows[MAX_BANDS] = {};
    for (int row = 0; row < nrows; row++)
        rows[row] = row_bins(row, n, fs, edges, 0);
    double sums[MAX_BANDS][M];
    row_sums<M>(rows, nrows, v, sums);
    for (int row = 0; row < nrows; row++) {
        const int bins = std::max(0, rows[row].hi - rows[row].lo);
        for (size_t m = 0; m < M; m++)
            mean[row][m] = sums[row][m] / bins;
        if (counts != nullptr)
            counts[row] = bins;
    }
}

// A row's cross-power as cross() stores it: linear (flag 0), or as a
// level. 1e-39, the published threshold, lies below the smallest normal
// float (1.18e-38): a cross-power that is not clearly positive, negative
// ones included, and a row without bins (0/0 fails the test) get the
// sentinel -400 instead of a level.
float cross_value(double q, int32_t flag, const level_terms &lt, bool per_band)
{
    if (flag == 0)
        return static_cast<float>(q);
    return q > 1e-39 ? bin_level(2.0 * q, lt, per_band) : NO_CROSS;
}

// Re(A_k conj(B_k)) of bin k of two packed spectra, formed in double.
inline double bin_cross(const float *a, const float *b, int k)
{
    return static_cast<double>(a[2 * k]) * b[2 * k] + static_cast<double>(a[2 * k + 1]) * b[2 * k + 1];
}

// The waveform of a band level (BAND_SUM, BAND_DIFF, else the stimulus's
// first 128 samples) from its two inputs, each sample formed in double and
// rounded once.
__attribute__((always_inline)) inline void wave_body(const int16_t *wave1, const int16_t *wave2, float scale1,
                                                     float scale2, int16_t mode, int n, float *a)
{
    const double s1 = scale1, s2 = scale2;
    if (mode == BAND_SUM) {
        for (int i = 0; i < n; i++)
            a[i] = static_cast<float>(s1 * wave1[i] + s2 * wave2[i]);
    } else if (mode == BAND_DIFF) {
        for (int i = 0; i < n; i++)
            a[i] = static_cast<float>(s1 * wave1[i] - s2 * wave2[i]);
    } else {
        for (int i = 0; i < n; i++)
            a[i] = i < 128 ? static_cast<float>(s1 * wave1[i] + s2 * wave2[i]) : 0.0f;
    }
}

// The waveforms of A+B and A-B at once (each sample as wave_body forms it),
// and A+B's once more into keep where it is not null.
__attribute__((always_inline)) inline void sum_and_difference_body(const int16_t *wave1, const int16_t *wave2,
                                                                   float scale1, float scale2, int n, float *sum,
                                                                   float *difference, float *keep)
{
    const double s1 = scale1, s2 = scale2;
    if (keep != nullptr) {
        for (int i = 0; i < n; i++) {
            const double w1 = s1 * wave1[i], w2 = s2 * wave2[i];
            sum[i] = keep[i] = static_cast<float>(w1 + w2);
            difference[i] = static_cast<float>(w1 - w2);
        }
    } else {
        for (int i = 0; i < n; i++) {
            const double w1 = s1 * wave1[i], w2 = s2 * wave2[i];
            sum[i] = static_cast<float>(w1 + w2);
            difference[i] = static_cast<float>(w1 - w2);
        }
    }
}

// A car in millipascals as cross() takes it: each sample times the scale,
// in float.
__attribute__((always_inline)) inline void scaled_body(const int16_t *wave, float scale, int n, float *a)
{
    for (int i = 0; i < n; i++)
        a[i] = scale * static_cast<float>(wave[i]);
}

// Each bin's power, bins 0 .. half.
__attribute__((always_inline)) inline void powers_body(const float *a, int half, double *power)
{
    for (int k = 0; k <= half; k++)
        power[k] = packed_power(a, k);
}

// Each bin's cross-powers of two spectra: A with A, B with B, A with B.
__attribute__((always_inline)) inline void cross_terms_body(const float *a, const float *b, int half, double *aa,
                                                            double *bb, double *ab)
{
    for (int k = 0; k <= half; k++) {
        aa[k] = bin_cross(a, a, k);
        bb[k] = bin_cross(b, b, k);
        ab[k] = bin_cross(a, b, k);
    }
}

// The loops above several bins or samples per instruction (lanes.h).
ANALYSIS_COPIES(wave,
                (const int16_t *wave1, const int16_t *wave2, float scale1, float scale2, int16_t mode, int n,
                 float *a),
                (wave1, wave2, scale1, scale2, mode, n, a))
ANALYSIS_COPIES(sum_and_difference,
                (const int16_t *wave1, const int16_t *wave2, float scale1, float scale2, int n, float *sum,
                 float *difference, float *keep),
                (wave1, wave2, scale1, scale2, n, sum, difference, keep))
ANALYSIS_COPIES(scaled, (const int16_t *wave, float scale, int n, float *a), (wave, scale, n, a))
ANALYSIS_COPIES(powers, (const float *a, int half, double *power), (a, half, power))
ANALYSIS_COPIES(cross_terms, (const float *a, const float *b, int half, double *aa, double *bb, double *ab),
                (a, b, half, aa, bb, ab))

// The -s figures of waveform a before its transform, over ctx's window and
// over all n samples. The window's start and its count are taken as 16-bit
// values, as the recording stores them; a window of more than 32767
// samples so gets a count that wraps.
void pressures_of(const measure_ctx &ctx, const float *a, int n, pressure &press)
{
    int16_t lo = static_cast<int16_t>(ctx.itime1);
    int16_t m = static_cast<int16_t>(ctx.itime2 - ctx.itime1);
    pressure_of(a, lo, ctx.itime2, m, n, press.win_mpa, press.win_db);
    pressure_of(a, 0, n, n, n, press.tot_mpa, press.tot_db);
}

} // namespace

const band_table wide_band = {wide_edges, wide_centre, 2, "wide"};
const band_table octave_bands = {octave_edges, octave_centres, 5, "octave"};
const band_table one_khz_bands = {one_khz_edges, one_khz_centres, 6, "1-kHz"};
const band_table third_octave_bands = {third_octave_edges, third_octave_centres, 13, "third-octave"};

const band_table &band_table_in_force(const options &o)
{
    return o.cflg ? third_octave_bands : o.kflg ? one_khz_bands : o.aflg ? wide_band : octave_bands;
}

void transform(float *x, int32_t n)
{
    if (fast(x, n))
        return;
    // A length that is not a power of two is a fault of the analysis, never
    // of a file: every length here is nto2 of a recording's points, and
    // recordings of fewer than two are refused before they are measured. It
    // is said, and the program stops as for any broken invariant.
    std::fflush(stdout);
    std::fputs("fast: n is not a power of two\n", stderr);
    std::abort();
}

void band_level(const measure_ctx &ctx, const int16_t *wave1, const int16_t *wave2, float scale1, float scale2,
                int16_t mode, int16_t n, float *out, const float *edges, int16_t nbands, pressure *press)
{
    const int32_t fs = ctx.rate;
    const bool per_band = ctx.rflg != 0;
    const level_terms lt = level_terms_of(n, fs);
    float *a = ctx.ws.a;

    wave(wave1, wave2, scale1, scale2, mode, n, a);
    if (press != nullptr)
        pressures_of(ctx, a, n, *press);
    transform(a, n);
    if (nbands <= 0)
        return;

    // Each bin's power, every row's bins lying in 0 .. n/2.
    double *power = ctx.ws.bin[0];
    powers(a, n / 2, power);
    const double *per_bin[1] = {power};
    double mean[MAX_BANDS][1];
    row_means<1>(n, fs, edges, nbands, per_bin, mean);
    for (int row = 0; row < nbands; row++)
        out[row] = sum_level(mean[row][0], lt, per_band);
}

void band_levels(const measure_ctx &ctx, const level_waves &in, int16_t n, const level_rows &out, const float *edges,
                 int16_t nbands, float *sum_wave)
{
    const int32_t fs = ctx.rate;
    const bool per_band = ctx.rflg != 0;
    const level_terms lt = level_terms_of(n, fs);
    float *const x[3] = {ctx.ws.a, ctx.ws.b, ctx.ws.c};
    sum_and_difference(in.wave1, in.wave2, in.scale1, in.scale2, n, x[0], x[1], sum_wave);
    wave(in.stim, in.stim, in.stim_scale, in.stim_scale, BAND_STIM, n, x[2]);
    pressure *const press[3] = {out.apb_p, out.amb_p, out.stim_p};
    for (int w = 0; w < 3; w++) {
        if (press[w] != nullptr)
            pressures_of(ctx, x[w], n, *press[w]);
        transform(x[w], n);
    }
    if (nbands <= 0)
        return;

    const double *per_bin[3] = {ctx.ws.bin[0], ctx.ws.bin[1], ctx.ws.bin[2]};
    for (int w = 0; w < 3; w++)
        powers(x[w], n / 2, ctx.ws.bin[w]);
    double mean[MAX_BANDS][3];
    int bins[MAX_BANDS];
    row_means<3>(n, fs, edges, nbands, per_bin, mean, bins);
    float *const rows[3] = {out.apb, out.amb, out.stim};
    for (int row = 0; row < nbands; row++)
        for (int w = 0; w < 3; w++)
            rows[w][row] = sum_level(mean[row][w], lt, per_band);
    // The standard error of each A+B level, from the same means of A+B and
    // A-B (A-B's is the noise of A+B) and the row's independent bins.
    if (out.apb_se != nullptr) {
        const bin_overlap overlap = bin_overlap_of(in.npts > 0 ? in.npts : n, n);
        for (int row = 0; row < nbands; row++)
            out.apb_se[row] = level_se(mean[row][0], mean[row][1], independent_bins(bins[row], overlap));
    }
}

void cross(const measure_ctx &ctx, const int16_t *wave1, const int16_t *wave2, float scale1, float scale2,
           int32_t flag, int32_t n, float *out, const float *edges, int32_t nbands)
{
    const int32_t fs = ctx.rate;
    const bool per_band = ctx.rflg != 0;
    const level_terms lt = level_terms_of(n, fs);
    float *a = ctx.ws.a, *b = ctx.ws.b;

    for (int i = 0; i < n; i++) {
        a[i] = scale1 * static_cast<float>(wave1[i]);
        b[i] = scale2 * static_cast<float>(wave2[i]);
    }

    transform(a, n);
    transform(b, n);

    if (nbands <= 0)
        return;

    // Re(A_k conj(B_k)) of each bin, every row's bins lying in 0 .. n/2.
    double *cross_power = ctx.ws.bin[0];
    for (int k = 0; k <= n / 2; k++)
        cross_power[k] = bin_cross(a, b, k);
    const double *per_bin[1] = {cross_power};
    double mean[MAX_BANDS][1];
    row_means<1>(n, fs, edges, nbands, per_bin, mean);
    for (int row = 0; row < nbands; row++)
        out[row] = cross_value(mean[row][0], flag, lt, per_band);
}

void cross_powers(const measure_ctx &ctx, const int16_t *wave1, const int16_t *wave2, float scale1, float scale2,
                  int32_t n, const cross_rows &out, const float *edges, int32_t nbands)
{
    const int32_t fs = ctx.rate;
    const bool per_band = ctx.rflg != 0;
    const level_terms lt = level_terms_of(n, fs);
    float *a = ctx.ws.a, *b = ctx.ws.b;

    // cross() fills both its arrays from its waveforms: A with A takes the
    // same spectrum twice, as does B with B, and A with B takes these two.
    scaled(wave1, scale1, n, a);
    scaled(wave2, scale2, n, b);
    transform(a, n);
    transform(b, n);
    if (nbands <= 0)
        return;

    double *aa = ctx.ws.bin[0], *bb = ctx.ws.bin[1], *ab = ctx.ws.bin[2];
    cross_terms(a, b, n / 2, aa, bb, ab);
    const double *per_bin[3] = {aa, bb, ab};
    double mean[MAX_BANDS][3];
    row_means<3>(n, fs, edges, nbands, per_bin, mean);
    for (int row = 0; row < nbands; row++) {
        out.aa[row] = cross_value(mean[row][0], 0, lt, per_band);
        out.bb[row] = cross_value(mean[row][1], 0, lt, per_band);
        out.ab[row] = cross_value(mean[row][2], 0, lt, per_band);
        out.ab_level[row] = cross_value(mean[row][2], 1, lt, per_band);
    }
}
