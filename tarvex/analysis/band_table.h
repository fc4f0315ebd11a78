// A band table, the bands a file is measured in, and the -s figures of a
// waveform: the types a file's rows are made of.
#pragma once

#include <cstdint>

#include "analysis/sizes.h"

// Edges and centres in kHz; row 0 is the whole spectrum, row i >= 1 the band
// from edges[i-1] (inclusive) to edges[i] (exclusive).
struct band_table {
    const float *edges;
    const float *centres;
    int16_t n;
    const char *name; // "octave", "third-octave", "1-kHz", "wide"
};

// The -s figures of a waveform: rms pressure (mPa, mean removed, of the
// averaged waveform) and its level (dB SPL), over car 2's window and over
// all samples.
struct pressure {
    float win_mpa, win_db;
    float tot_mpa, tot_db;
};
