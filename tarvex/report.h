// tarvex: the report (report.cpp): measure a file into its rows, and the
// lines of the text report: the patient lines, the "Data file:" line, the
// band table with its -s pressure lines, and the run's final empty line.
// measure, wrdata and read_info take the file in hand from the
// program-wide state; the line writers print what they are given.
#pragma once

#include <cstdint>
#include <string>

#include "band_table.h"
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

// The packed spectra of A+B and A-B as band_level leaves them in a, for the
// figure.
struct spectra {
    float apb[WORK_LEN];
    float amb[WORK_LEN];
};

// Measures the current file into rows (the table and -r, -s in force);
// with sp, also keeps the two spectra there. The loaded samples stay as
// they are: the stimulus row's adjustment is made on a copy.
void measure(report_rows &rows, spectra *sp = nullptr);
// The header line, then the measures and the seven rows (with -s the
// pressure lines before A+B, A-B and stim); the figures stay in rows (and
// with sp the spectra in sp).
void wrdata(report_rows &rows, spectra *sp = nullptr);
void wrhdln(const char *label, const float *values, int16_t nbands, const char *unit);
void wrdtln(const char *label, const float *values, int16_t nbands, const char *unit);
void wrpress(const pressure &p);
// The same lines appended to out instead of printed: the band table's
// header line, and its rows (what wrdata prints after the header).
void put_hdln(std::string &out, const char *label, const float *values, int16_t nbands, const char *unit);
void put_dtln(std::string &out, const char *label, const float *values, int16_t nbands, const char *unit);
void put_press(std::string &out, const pressure &p);
void put_header(std::string &out, const band_table &tab);
void put_rows(std::string &out, const report_rows &rows);
// A band centre as the header line prints it, without the leading spaces.
std::string centre_text(float c);

// The figures of the patient lines, taken from the hitch and from the car
// that topen preloaded (before any other car is read); text bounded by its
// space.
struct patient_info {
    std::string last, first, comment, date, accepted, sets_sweeps, car_name;
    bool left = false;
    int16_t test_time = 0, stim_mode = 0;
    float target_db = 0, noise_mpa = 0, noise_db = 0, stability = 0;
    double target_mpa = 0, atten_db = 0;
};
// The patient figures of the file t.
patient_info read_info();
void wrinfo(const patient_info &info);
void wrfile(const char *name);
void wrend();
