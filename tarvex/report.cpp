// The band table of one file: header line and seven rows.
#include <cmath>
#include <cstdio>

#include "tarvex.h"

void wrhdln(const char *label, const float *values, int16_t nbands, const char *unit)
{
    std::printf("            %s", label);
    for (int k = 1; k < nbands; k++)
        std::printf("  %5.2f", values[k]);
    std::printf("  %s\n", unit);
}

void wrdtln(const char *label, const float *values, int16_t nbands, const char *unit)
{
    std::printf("  %s", label);
    for (int k = 0; k < nbands; k++)
        std::printf(" %6.1f", values[k]);
    std::printf("  %s\n", unit);
}

void wrdata()
{
    const band_table &tab = cflg ? tab_f12 : kflg ? tab_f5 : aflg ? tab_f1 : tab_f4;
    const float *edges = tab.edges;
    const int16_t nb = tab.n;
    const char *level = rflg ? "dB SPL" : "dB Lps";

    float paa[MAX_BANDS], pbb[MAX_BANDS], pab[MAX_BANDS];
    float apb[MAX_BANDS], amb[MAX_BANDS], rep[MAX_BANDS], dly[MAX_BANDS], stim[MAX_BANDS];

    wrhdln("ALL", tab.centres, nb, "kHz");

    cross(r1, r1, r1_scale, r1_scale, 0, nto2, paa, edges, nb);
    cross(r2, r2, r2_scale, r2_scale, 0, nto2, pbb, edges, nb);
    cross(r1, r2, r1_scale, r2_scale, 0, nto2, pab, edges, nb);
    for (int i = 0; i < nb; i++) {
        float root = static_cast<float>(std::sqrt(static_cast<double>(paa[i]) * pbb[i]));
        rep[i] = static_cast<float>(100.0 * pab[i] / root);
    }
    wrdtln("  REP:", rep, nb, "% ");

    cross(r1, r2, r1_scale, r2_scale, 1, nto2, pab, edges, nb);
    wrdtln("  AxB:", pab, nb, level);

    band_level(r1, r2, r1_scale, r2_scale, 0, nto2, apb, edges, nb);
    wrdtln("  A+B:", apb, nb, level);

    band_level(r1, r2, r1_scale, r2_scale, 1, nto2, amb, edges, nb);
    wrdtln("  A-B:", amb, nb, level);

    for (int i = 0; i < nb; i++)
        rep[i] = apb[i] - amb[i];
    wrdtln("  S/N:", rep, nb, level);

    for (int i = 0; i < nto2; i++)
        a[i] = static_cast<float>(static_cast<double>(r1_scale) * r1[i] + static_cast<double>(r2_scale) * r2[i]);
    for (int i = nto2; i < 2 * nto2; i++)
        a[i] = 0;
    gdelay(a, static_cast<int16_t>(2 * nto2), dly, edges, nb);
    wrdtln("delay:", dly, nb, "ms");

    // The stimulus row sees the first 128 samples less 128, in 16-bit
    // arithmetic that wraps.
    for (int i = 0; i < 128; i++)
        st[i] = static_cast<int16_t>(st[i] - 128);
    band_level(st, st, st_scale, st_scale, 3, nto2, stim, edges, nb);
    wrdtln(" stim:", stim, nb, level);
}
