// tarvex: the values one file's analysis is made of. A recording is what a
// file holds once it is loaded; the options are the one-letter options in
// force for it; a workspace is the scratch room of the measures, one per
// thread that measures. The analysis reads nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/band_table.h"
#include "analysis/sizes.h"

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

// One TOKEN file as loaded: its name, the header's and hitch's figures,
// the three cars (stimulus, responses A and B) zero-padded to nto2, their
// scales, and car 2's time window.
struct recording {
    std::string name;               // the path analysed: the argument with its extension
    patient_info info;              // the patient lines' figures
    int32_t rate = 0;               // sample rate, Hz
    int32_t npts = 0;               // samples per car, from the hitch
    int16_t nto2 = 1;               // transform length: npts rounded up to a power of two
    int32_t itime1 = 0, itime2 = 0; // car 2's window: first sample, first sample after
    // At least max(nto2, 256) samples each: the reader fills whole blocks.
    std::vector<int16_t> st, r1, r2;
    float st_scale = 0, r1_scale = 0, r2_scale = 0; // millipascals per sample unit
};

// The one-letter options in force for a file: counters of -a, -c, -i, -k,
// -r and -s, which only grow (a flag is set when its count is not zero).
struct options {
    int16_t aflg = 0, cflg = 0, iflg = 0, kflg = 0, rflg = 0, sflg = 0;
};

// The band table of the options: -c before -k before -a, else the octaves.
const band_table &band_table_in_force(const options &o);

// The scratch room of the measures: the work arrays a, b and c (room for
// the packed spectrum of an 8192-point transform), the group delay's
// waveform and spectrum (the same room), three per-bin quantities
// (the band measures' powers and cross-powers; the group delay's power,
// angle and weighted delay of each bin), and the stimulus as the report
// adjusts it. Large: make one per thread and keep it.
struct workspace {
    float a[WORK_LEN];
    float b[WORK_LEN];
    float c[WORK_LEN];
    float delay[WORK_LEN];
    double bin[3][WORK_LEN / 2];
    int16_t stim[MAX_NPTS];
};
