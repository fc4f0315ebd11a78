// The analysis of one recording: four cross-powers, three band levels and
// the group delay into the rows of its band table.
#include "analysis/measure.h"

#include <algorithm>
#include <cmath>

#include "analysis/bands.h"
#include "analysis/levels.h"

bool sn_measured(const report_rows &rows, int k)
{
    return rows.apb[k] != NO_LEVEL && rows.amb[k] != NO_LEVEL;
}

report_rows measure(const recording &rec, const options &opt, workspace &ws, spectra *sp)
{
    const band_table &tab = band_table_in_force(opt);
    const float *edges = tab.edges;
    const int16_t nb = tab.n;
    const int16_t nto2 = rec.nto2;
    const int16_t *st = rec.st.data(), *r1 = rec.r1.data(), *r2 = rec.r2.data();
    const measure_ctx ctx{ws, rec.rate, opt.rflg, rec.itime1, rec.itime2};

    report_rows rows;
    rows.tab = &tab;
    rows.per_band = opt.rflg != 0;
    rows.has_pressure = opt.sflg != 0;
    rows.npts = rec.npts;
    rows.nfft = nto2;
    rows.rate = rec.rate;

    // The cross-powers A with A, B with B and A with B, linear and as a
    // level, from one spectrum of each response.
    cross_powers(ctx, r1, r2, rec.r1_scale, rec.r2_scale, nto2, {rows.paa, rows.pbb, rows.pab, rows.axb}, edges, nb);
    for (int i = 0; i < nb; i++) {
        // No guard: a band where A or B has no power gives 0/0.
        float root = static_cast<float>(std::sqrt(static_cast<double>(rows.paa[i]) * rows.pbb[i]));
        rows.rep[i] = static_cast<float>(100.0 * rows.pab[i] / root);
    }

    // The stimulus row sees its first 128 samples less 128, as the published
    // analysis took them, in 16-bit arithmetic that wraps; on a copy in the
    // workspace, so that the recording stays as loaded and a second measure
    // gives the same row.
    int16_t *stim = ws.stim;
    std::copy(st, st + nto2, stim);
    for (int i = 0; i < std::min<int>(128, nto2); i++)
        stim[i] = static_cast<int16_t>(stim[i] - 128);

    // A+B, A-B and the stimulus, each in its own spectrum, and the standard
    // error of each A+B level.
    const bool p = rows.has_pressure;
    band_levels(ctx, {r1, r2, rec.r1_scale, rec.r2_scale, stim, rec.st_scale, rec.npts}, nto2,
                {rows.apb, rows.amb, rows.stim, p ? &rows.apb_p : nullptr, p ? &rows.amb_p : nullptr,
                 p ? &rows.stim_p : nullptr, rows.apb_se},
                edges, nb, ws.delay);
    if (sp != nullptr) {
        std::copy(ws.a, ws.a + nto2 + 2, sp->apb);
        std::copy(ws.b, ws.b + nto2 + 2, sp->amb);
    }
    for (int i = 0; i < nb; i++)
        rows.sn[i] = rows.apb[i] - rows.amb[i];

    // The delay of the averaged response, zero-padded to twice the length,
    // so that the phase steps between adjacent bins stay small: A+B's
    // waveform, as band_levels left it.
    float *delay = ws.delay;
    std::fill(delay + nto2, delay + 2 * nto2, 0.0f);
    gdelay(ctx, delay, static_cast<int16_t>(2 * nto2), rows.dly, edges, nb);
    return rows;
}
