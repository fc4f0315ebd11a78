// tarvex: what every output but the text report shows of a file's rows
// (shown.cpp): a figure, or no measurement where the CSV table has an empty
// field. A level at its sentinel (-99, AxB's -400: a band without power),
// an S/N formed from one, and a NaN are no measurement. The text report
// alone prints the rows as they are.
#pragma once

#include <string>

#include "analysis/measure.h"

// The rows' figures with NaN for each one that is no measurement.
struct shown_rows {
    float rep[MAX_BANDS], axb[MAX_BANDS], apb[MAX_BANDS], amb[MAX_BANDS];
    float sn[MAX_BANDS], dly[MAX_BANDS], stim[MAX_BANDS];
};
shown_rows shown(const report_rows &rows);

// What is shown where a figure is no measurement: an en dash.
constexpr const char *NO_MEASUREMENT = "\xe2\x80\x93";

// A figure as the report rounds it ("%.1f"), or NO_MEASUREMENT for NaN.
std::string rounded_text(float v);
void put_rounded(std::string &out, float v);
