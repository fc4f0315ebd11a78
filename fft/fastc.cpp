// fast: the in-place real-input FFT.
#include <cstdio>
#include <cstdlib>

#include "fasubs.h"
#include "fft.h"

void fast(float *x, int32_t n)
{
    int m = 0;
    // Accepted lengths are 2, 4, ... 2^30: 2^31 is not an int32.
    for (int k = 1; k <= 30; k++) {
        if (n == (static_cast<int32_t>(1) << k)) {
            m = k;
            break;
        }
    }
    if (m == 0) {
        std::fflush(stdout);
        std::fputs("fast: n is not a power of two\n", stderr);
        std::exit(1);
    }

    fast_passes(m, x);
}
