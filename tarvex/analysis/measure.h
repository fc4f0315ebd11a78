// tarvex: the analysis of a recording (measure.cpp): the band measures and
// the group delay into a file's rows of figures, what every output shows.
#pragma once

#include <cstdint>

#include "analysis/band_table.h"
#include "analysis/recording.h"
#include "analysis/sizes.h"

// Every figure of one file's band table, one array per printed row, and
// the linear cross-powers behind REP.
struct report_rows {
    const band_table *tab = nullptr;
    bool per_band = false; // -r: mean level per bin (dB SPL), else per hertz (dB Lps)
    // The record the levels are normalised by: points per car, transform
    // length, sample rate (Hz).
    int32_t npts = 0, nfft = 0, rate = 0;
    float paa[MAX_BANDS], pbb[MAX_BANDS], pab[MAX_BANDS];
    float rep[MAX_BANDS], axb[MAX_BANDS], apb[MAX_BANDS], amb[MAX_BANDS];
    float sn[MAX_BANDS], dly[MAX_BANDS], stim[MAX_BANDS];
    // The standard error (dB) of each A+B level as the recording's noise
    // makes it vary (level_se, analysis/levels.h); not a number where A+B
    // or A-B has no power.
    float apb_se[MAX_BANDS];
    bool has_pressure = false; // -s
    pressure apb_p{}, amb_p{}, stim_p{};
};

// Whether row k's S/N is a measurement: not when A+B or A-B has no power
// (a sentinel level).
bool sn_measured(const report_rows &rows, int k);

// The packed spectra of A+B and A-B as band_level leaves them, for the
// figure.
struct spectra {
    float apb[WORK_LEN];
    float amb[WORK_LEN];
};

// Measures rec into its rows, with the band table and -r, -s of opt, in
// the room of ws; with sp, also keeps the spectra of A+B and A-B there.
// rec stays as it is: the stimulus row's adjustment is made in ws.
report_rows measure(const recording &rec, const options &opt, workspace &ws, spectra *sp = nullptr);
