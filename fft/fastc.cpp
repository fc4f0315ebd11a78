// fast: the in-place real-input FFT.
#include "fasubs.h"
#include "fft.h"

bool fast(float *x, int32_t n)
{
    int m = 0;
    // Accepted lengths are 2, 4, ... 2^30: 2^31 is not an int32.
    for (int k = 1; k <= 30; k++) {
        if (n == (static_cast<int32_t>(1) << k)) {
            m = k;
            break;
        }
    }
    if (m == 0)
        return false;

    fast_passes(m, x);
    return true;
}
