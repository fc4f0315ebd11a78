// tarvex: program-wide state shared by the driver, the band measures, the
// group delay and the report.
#pragma once

#include <cstdint>

#include "token.h"

constexpr int WORK_LEN = 8194;  // packed spectrum of an 8192-point transform
constexpr int MAX_NPTS = 4096;  // the delay transform takes 2 * nto2 points
constexpr int MAX_BANDS = 13;   // rows of the largest band table

extern token_file *t;
extern int32_t rate;
extern int32_t npts;
extern int16_t nto2;
extern int32_t itime1, itime2;
extern int16_t *st, *r1, *r2;
extern float st_scale, r1_scale, r2_scale;
extern int16_t aflg, cflg, iflg, kflg, rflg, sflg;
extern float a[WORK_LEN];
extern float b[WORK_LEN];

// Band tables (edges and centres in kHz, row 0 is the whole spectrum).
struct band_table {
    const float *edges;
    const float *centres;
    int16_t n;
};
extern const band_table tab_f1, tab_f4, tab_f5, tab_f12;

// Bins lo .. hi-1 of row `row` of a band table for an n-point transform at
// the current rate. Row 0 is bins 1 .. n/2-1; the rounded edges of other rows
// are kept within min_lo .. n/2+1, so a walk never leaves the spectrum.
struct bin_range {
    int lo, hi;
};
bin_range row_bins(int row, int n, const float *edges, int min_lo);

void band_level(const int16_t *wave1, const int16_t *wave2, float scale1, float scale2, int16_t mode,
                int16_t n, float *out, const float *edges, int16_t nbands);
void cross(const int16_t *wave1, const int16_t *wave2, float scale1, float scale2, int32_t flag, int32_t n,
           float *out, const float *edges, int32_t nbands);
void gdelay(float *x, int16_t n, float *out, const float *edges, int16_t nbands);
double cgd(double re, double im, double re_prev, double im_prev, double t_ms);

void wrdata();
void wrhdln(const char *label, const float *values, int16_t nbands, const char *unit);
void wrdtln(const char *label, const float *values, int16_t nbands, const char *unit);
void wrinfo();

// The whole analysis of one file argument, as main does it for each.
void analyse_file(const char *arg);
// Sample rate in Hz: rate_mant times 10^rate_exp for a positive exponent, in
// 32-bit arithmetic that wraps; rate_mant alone otherwise.
int32_t file_rate(const token_file *tf);
// Counts one option argument ("-c", "-r", ...).
void option(const char *arg);
