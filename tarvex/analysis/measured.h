// tarvex: which of a file's figures are measurements (measured.cpp). A
// level at its sentinel (-99 for A+B, A-B and the stimulus, AxB's -400: a
// band without power), an S/N formed from one, and a NaN are no
// measurement. The text report prints the rows as they are; every other
// output, and the study, takes the figures as this gives them.
#pragma once

#include "analysis/measure.h"

// The rows' figures with NaN for each one that is no measurement.
struct shown_rows {
    float rep[MAX_BANDS], axb[MAX_BANDS], apb[MAX_BANDS], amb[MAX_BANDS];
    float sn[MAX_BANDS], dly[MAX_BANDS], stim[MAX_BANDS];
};
shown_rows shown(const report_rows &rows);
