// fast: the in-place real-input FFT.
#include <cstdio>
#include <cstdlib>

#include "fasubs.h"
#include "fft.h"
#include "vectors.h"

namespace {

using namespace fftvec;

// x[j] = -x[j] for j = 3, 5, 7, ... below n (x[1] keeps its sign); from
// index 4 on, lanes 1 and 3 of each vector of four.
void negate_odd(float *x, int32_t n)
{
    if (n < 8) {
        for (int32_t j = 3; j < n; j += 2)
            x[j] = -x[j];
        return;
    }
    x[3] = -x[3];
    for (int32_t j = 4; j < n; j += 4) {
        v4f v = load(x + j);
        store(x + j, FFT_SHUFFLE(v, -v, 0, 5, 2, 7));
    }
}

} // namespace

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

    int c = 1;
    if (m % 2 == 1) {
        fr2tr(n / 2, x, x + n / 2);
        c = 2;
    }
    for (int pass = 0; pass < m / 2; pass++) {
        c *= 4;
        int L = n / c;
        fr4tr(L, c, x, x + L, x + 2 * L, x + 3 * L, x, x + L, x + 2 * L, x + 3 * L);
    }
    ford1(m, x);
    ford2(m, x);
    negate_odd(x, n);
    x[n] = x[1];
    x[1] = 0;
    x[n + 1] = 0;
}
