// Power-weighted group delay per band.
#include <cmath>

#include "bands.h"

#include "fft.h"

namespace {

// Delay in ms for a phase step from bin k-1 to bin k of a record t_ms long,
// given atan2(Re, Im) of both bins: atan2(re, im) is a quarter turn minus the
// bin's phase, so d is minus the phase step in turns, wrapped into
// [-0.5, 0.5] (strictly: -0.5 and 0.5 themselves stay).
double step_delay(double angle, double angle_prev, double t_ms)
{
    // 6.2832, not 2 pi: the published delays were computed with this
    // divisor (it makes every delay 2.3e-6 of itself short).
    double d = (angle - angle_prev) / 6.2832;
    if (d < -0.5)
        d += 1;
    else if (d > 0.5)
        d -= 1;
    return t_ms * d;
}

} // namespace

void gdelay(const measure_ctx &ctx, float *x, int16_t n, float *out, const float *edges, int16_t nbands)
{
    const int32_t fs = ctx.rate;
    // Per bin of the spectrum: its power and the delay from the bin below
    // it. Every row reads these, so each bin's angle is taken once.
    double *bin_power = ctx.ws.bin_power, *bin_delay = ctx.ws.bin_delay;
    fast(x, n);
    // DC and the bin at half the sample rate take no further part.
    x[0] = x[1] = x[n] = x[n + 1] = 0;
    double T = record_ms(n, fs);
    if (nbands <= 0)
        return;

    // Per bin k >= 1: the delay from bin k-1, 0 when either bin has no
    // power, with each bin's atan2 taken once.
    double angle_prev = 0;
    bin_power[0] = 0;
    for (int k = 1; k <= n / 2; k++) {
        double re = x[2 * k], im = x[2 * k + 1];
        bin_power[k] = re * re + im * im;
        double angle = bin_power[k] != 0 ? std::atan2(re, im) : 0;
        bin_delay[k] = bin_power[k] != 0 && bin_power[k - 1] != 0 ? step_delay(angle, angle_prev, T) : 0;
        angle_prev = angle;
    }

    for (int row = 0; row < nbands; row++) {
        // Each bin is compared with the one below it, so no row starts at 0.
        bin_range r = row_bins(row, n, fs, edges, 1);
        double w = 0, p = 0;
        for (int k = r.lo; k < r.hi; k++) {
            w += bin_delay[k] * bin_power[k];
            p += bin_power[k];
        }
        out[row] = static_cast<float>(w / p);
    }
}
