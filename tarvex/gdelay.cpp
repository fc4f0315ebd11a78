// Power-weighted group delay per band.
#include <cmath>

#include "fft.h"
#include "tarvex.h"

// Group delay in ms between bin k-1 (re_prev, im_prev) and bin k (re, im) of a
// record t_ms long. atan2(re, im) is a quarter turn minus the bin's phase, so
// d is minus the phase step in turns, wrapped into [-0.5, 0.5].
double cgd(double re, double im, double re_prev, double im_prev, double t_ms)
{
    if (re * re + im * im == 0)
        return 0;
    if (re_prev * re_prev + im_prev * im_prev == 0)
        return 0;
    double d = (std::atan2(re, im) - std::atan2(re_prev, im_prev)) / 6.2832;
    if (d < -0.5)
        d += 1;
    else if (d > 0.5)
        d -= 1;
    return t_ms * d;
}

void gdelay(float *x, int16_t n, float *out, const float *edges, int16_t nbands)
{
    fast(x, n);
    // DC and the bin at half the sample rate take no further part.
    x[0] = x[1] = x[n] = x[n + 1] = 0;
    double T = static_cast<double>(n) * 1000.0 / rate;

    for (int row = 0; row < nbands; row++) {
        // Each bin is compared with the one below it, so no row starts at 0.
        bin_range r = row_bins(row, n, edges, 1);
        double w = 0, p = 0;
        for (int k = r.lo; k < r.hi; k++) {
            double re = x[2 * k], im = x[2 * k + 1];
            double pk = re * re + im * im;
            double g = cgd(re, im, x[2 * k - 2], x[2 * k - 1], T);
            w += g * pk;
            p += pk;
        }
        out[row] = static_cast<float>(w / p);
    }
}
