// tarvex: the band tables, the band measures (bands.cpp) and the group
// delay (gdelay.cpp). The measures take what they read from the recording
// and the options as a measure_ctx, and do their work in its workspace.
#pragma once

#include <cstdint>

#include "analysis/band_table.h"
#include "analysis/levels.h"
#include "analysis/recording.h"

// --- band tables ----------------------------------------------------------

extern const band_table wide_band, octave_bands, one_khz_bands, third_octave_bands;

// --- band measures (bands.cpp) and group delay (gdelay.cpp) ----------------

// What the measures read besides their arguments: the work arrays a and b
// (in ws), the sample rate, the -r counter (levels per band instead of per
// hertz) and car 2's window (the -s pressure lines).
struct measure_ctx {
    workspace &ws;
    int32_t rate = 0;
    int16_t rflg = 0;
    int32_t itime1 = 0, itime2 = 0;
};

// fast's transform of x[0 .. n-1] in place, for the measures: a length that
// fast refuses (not a power of two from 2 to 2^30) writes "fast: n is not a
// power of two" to standard error and aborts the program (a broken
// invariant), x untouched. No recording reaches it (see nto2).
void transform(float *x, int32_t n);

// The waveform band_level builds from its two inputs.
constexpr int16_t BAND_SUM = 0;  // wave1 + wave2 (the report: A+B)
constexpr int16_t BAND_DIFF = 1; // wave1 - wave2 (A-B)
constexpr int16_t BAND_STIM = 3; // wave1 + wave2 over the first 128 samples only
                                 // (any mode but 0 and 1 acts so)

// Level per band of a sum, a difference or the stimulus. Builds its
// waveform in ctx.ws.a and leaves its spectrum there. With press, also the
// -s figures of the waveform before its transform (over ctx's window).
void band_level(const measure_ctx &ctx, const int16_t *wave1, const int16_t *wave2, float scale1, float scale2,
                int16_t mode, int16_t n, float *out, const float *edges, int16_t nbands, pressure *press = nullptr);
// The three band levels of a file, each the value band_level gives: A+B
// and A-B of its responses (wave1, wave2) and its stimulus (BAND_STIM of
// stim with itself), with the -s figures of each waveform where out has
// room for them. Their spectra are left in ctx.ws.a (A+B), ctx.ws.b (A-B)
// and ctx.ws.c (the stimulus); one walk over the bins takes all three
// rows' sums. With sum_wave, A+B's waveform (n samples, before its
// transform) is also left there. With apb_se, also the standard error of
// each A+B level (level_se), the record's npts samples followed by n -
// npts zeros (npts 0: n, no zeros).
struct level_waves {
    const int16_t *wave1, *wave2;
    float scale1, scale2;
    const int16_t *stim;
    float stim_scale;
    int32_t npts = 0;
};
struct level_rows {
    float *apb, *amb, *stim;
    pressure *apb_p, *amb_p, *stim_p; // null: no -s figures
    float *apb_se = nullptr;          // null: no standard errors
};
void band_levels(const measure_ctx &ctx, const level_waves &in, int16_t n, const level_rows &out, const float *edges,
                 int16_t nbands, float *sum_wave = nullptr);
// Cross-power per band of two waveforms, linear (flag 0) or as a level.
// Uses ctx.ws.a and ctx.ws.b.
void cross(const measure_ctx &ctx, const int16_t *wave1, const int16_t *wave2, float scale1, float scale2,
           int32_t flag, int32_t n, float *out, const float *edges, int32_t nbands);
// The four cross-powers of a file's responses A and B, per band: A with A,
// B with B and A with B linear, and A with B as a level; each the value
// cross() gives for that pair and flag. A's and B's spectra are each taken
// once (in ctx.ws.a and ctx.ws.b), since every pair reads only these two.
struct cross_rows {
    float *aa, *bb, *ab, *ab_level;
};
void cross_powers(const measure_ctx &ctx, const int16_t *wave1, const int16_t *wave2, float scale1, float scale2,
                  int32_t n, const cross_rows &out, const float *edges, int32_t nbands);
// Power-weighted group delay per band, ms, of the waveform in x (transformed
// in place).
void gdelay(const measure_ctx &ctx, float *x, int16_t n, float *out, const float *edges, int16_t nbands);
