// tarvex: a file's report as rows of figures, and the lines of the text
// report formed from them (rows.cpp): the patient lines, the "Data file:"
// line, the band table's header line and rows, the -s pressure lines. The
// line writers append to a string (a file's whole output goes out in one
// piece); they print what they are given.
#pragma once

#include <cstdint>
#include <string>

#include "band_table.h"
#include "recording.h"
#include "sizes.h"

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

// The lines of the text report, appended to out.
// The eleven patient lines (-i).
void wrinfo(std::string &out, const patient_info &info);
// An empty line, then "Data file: NAME".
void wrfile(std::string &out, const std::string &name);
// The band table's header line: label, the band centres, the unit.
void wrhdln(std::string &out, const char *label, const float *values, int16_t nbands, const char *unit);
// A row of the band table: label, the figure of each row, the unit.
void wrdtln(std::string &out, const char *label, const float *values, int16_t nbands, const char *unit);
// The two -s pressure lines of a waveform.
void wrpress(std::string &out, const pressure &p);
// The header line of a band table.
void put_header(std::string &out, const band_table &tab);
// The seven rows (with -s the pressure lines before A+B, A-B and stim).
void put_rows(std::string &out, const report_rows &rows);
// A band centre as the header line prints it, without the leading spaces.
std::string centre_text(float c);
