// tarvex: the band tables, the band measures (bands.cpp) and the group
// delay (gdelay.cpp). The measures read the program-wide state that the
// analysis shares (rate, rflg, itime1, itime2) and use the work arrays a
// and b.
#pragma once

#include <cstdint>

#include "band_table.h"
#include "levels.h"
#include "state.h"

// --- band tables ----------------------------------------------------------

extern const band_table tab_f1, tab_f4, tab_f5, tab_f12;

// The table in force: -c before -k before -a, else the octaves.
const band_table &band_table_in_force();

// --- band measures (bands.cpp) and group delay (gdelay.cpp) ----------------

// The waveform band_level builds from its two inputs.
constexpr int16_t BAND_SUM = 0;  // wave1 + wave2 (the report: A+B)
constexpr int16_t BAND_DIFF = 1; // wave1 - wave2 (A-B)
constexpr int16_t BAND_STIM = 3; // wave1 + wave2 over the first 128 samples only
                                 // (any mode but 0 and 1 acts so)

// Level per band of a sum, a difference or the stimulus. Reads rate, rflg,
// itime1 and itime2; builds its waveform in a and leaves its spectrum there.
// With press, also the -s figures of the waveform before its transform.
void band_level(const int16_t *wave1, const int16_t *wave2, float scale1, float scale2, int16_t mode, int16_t n,
                float *out, const float *edges, int16_t nbands, pressure *press = nullptr);
// Cross-power per band of two waveforms, linear (flag 0) or as a level.
// Reads rate and rflg; uses a and b.
void cross(const int16_t *wave1, const int16_t *wave2, float scale1, float scale2, int32_t flag, int32_t n, float *out,
           const float *edges, int32_t nbands);
// Power-weighted group delay per band, ms, of the waveform in x (transformed
// in place). Reads rate.
void gdelay(float *x, int16_t n, float *out, const float *edges, int16_t nbands);
