// Power-weighted group delay per band.
#include <cmath>

#include "analysis/arctan.h"
#include "analysis/bands.h"
#include "analysis/lanes.h"

#include "fft.h"

namespace {

// Delay in ms for a phase step from bin k-1 to bin k of a record t_ms long,
// given atan2(Re, Im) of both bins: atan2(re, im) is a quarter turn minus the
// bin's phase, so d is minus the phase step in turns, wrapped into
// [-0.5, 0.5] (strictly: -0.5 and 0.5 themselves stay).
inline double step_delay(double angle, double angle_prev, double t_ms)
{
    // 6.2832, not 2 pi: the published delays were computed with this
    // divisor (it makes every delay 2.3e-6 of itself short).
    const double d = (angle - angle_prev) / 6.2832;
    const double wrapped = d < -0.5 ? d + 1 : d > 0.5 ? d - 1 : d;
    return t_ms * wrapped;
}

// Each bin's power and, for k >= 1, the delay from bin k-1 (0 when either
// bin has no power) times the bin's power: the term of the weighted sum.
// Every bin goes through the same operations, each value its own lane
// (the delay formed for every bin, then kept or not), so that the loops
// run several bins per instruction, in the processor's widest copy
// (lanes.h), with the same bits.
__attribute__((always_inline)) inline void bin_terms_body(const float *x, int half, double T, const double *angle,
                                                          double *power, double *weight)
{
    power[0] = 0;
    weight[0] = 0;
    for (int k = 1; k <= half; k++)
        power[k] = packed_power(x, k);
    for (int k = 1; k <= half; k++) {
        const bool both = (power[k] != 0) & (power[k - 1] != 0);
        const double delay = step_delay(angle[k], angle[k - 1], T);
        weight[k] = (both ? delay : 0.0) * power[k];
    }
}

ANALYSIS_COPIES(bin_terms, (const float *x, int half, double T, const double *angle, double *power, double *weight),
                (x, half, T, angle, power, weight))

} // namespace

void gdelay(const measure_ctx &ctx, float *x, int16_t n, float *out, const float *edges, int16_t nbands)
{
    const int32_t fs = ctx.rate;
    // Per bin of the spectrum: its power, its angle, and the delay from the
    // bin below it times its power. Every row reads these, so each bin's
    // angle is taken once.
    double *bin_power = ctx.ws.bin[0], *bin_angle = ctx.ws.bin[1], *bin_weight = ctx.ws.bin[2];
    transform(x, n);
    // DC and the bin at half the sample rate take no further part.
    x[0] = x[1] = x[n] = x[n + 1] = 0;
    double T = record_ms(n, fs);
    if (nbands <= 0)
        return;

    // Each bin's atan2(Re, Im), all bins at once; a bin without power gets
    // no delay, whatever its angle. DC and the last bin, now two zeros,
    // have the angle atan2(+0, +0) = +0 (set here: a pair of zeros would
    // send the whole spectrum through the arc tangent's rare path).
    const int half = n / 2;
    bin_angle[0] = 0;
    bin_angle[half] = 0;
    bin_angles(x + 2, half - 1, bin_angle + 1);
    bin_terms(x, half, T, bin_angle, bin_power, bin_weight);

    // The sums of every row, each in rising order of its bins; each bin is
    // compared with the one below it, so no row starts at 0.
    bin_range rows[MAX_BANDS] = {};
    for (int row = 0; row < nbands; row++)
        rows[row] = row_bins(row, n, fs, edges, 1);
    const double *per_bin[2] = {bin_weight, bin_power};
    double sums[MAX_BANDS][2];
    row_sums<2>(rows, nbands, per_bin, sums);
    for (int row = 0; row < nbands; row++)
        out[row] = static_cast<float>(sums[row][0] / sums[row][1]);
}
