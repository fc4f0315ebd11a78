// delay_diff [RECORDINGS] [SEED]: how many delays of the report change in
// the CSV table (their float32 values) when the group delay takes its arc
// tangents from tarvex's own several-bins-at-a-time arc tangent instead of
// the C library's atan2, one bin at a time, as it did before.
//
// Each recording is random: 512 to 4096 points at 16 to 50 kHz, two
// responses that share a delayed, dispersive emission of random strength
// and carry independent noise, quantised to 16 bits as a recorder stores
// them. Its delays are taken both ways from the same waveform, for the
// octave bands (the default) and the third-octave bands (-c); the earlier
// way is the loop tarvex ran before, kept here word for word but for its
// names. Prints the count of delays compared, of those that differ, and of
// the bins whose angle differs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "analysis/arctan.h"
#include "analysis/bands.h"
#include "analysis/levels.h"
#include "fft.h"

namespace {

// The delay as tarvex formed it before: std::atan2 per bin, each row's
// sums in a walk of their own.
double step_delay(double angle, double angle_prev, double t_ms)
{
    double d = (angle - angle_prev) / 6.2832;
    if (d < -0.5)
        d += 1;
    else if (d > 0.5)
        d -= 1;
    return t_ms * d;
}

void gdelay_libm(int32_t fs, double *bin_power, double *bin_delay, float *x, int16_t n, float *out, const float *edges,
                 int16_t nbands, long &angles_differ)
{
    fast(x, n);
    x[0] = x[1] = x[n] = x[n + 1] = 0;
    double T = record_ms(n, fs);
    double angle_prev = 0;
    bin_power[0] = 0;
    std::vector<double> mine(static_cast<size_t>(n / 2 + 1));
    bin_angles(x, n / 2 + 1, mine.data());
    for (int k = 1; k <= n / 2; k++) {
        double re = x[2 * k], im = x[2 * k + 1];
        bin_power[k] = re * re + im * im;
        double angle = bin_power[k] != 0 ? std::atan2(re, im) : 0;
        if (bin_power[k] != 0 && angle != mine[static_cast<size_t>(k)])
            angles_differ++;
        bin_delay[k] = bin_power[k] != 0 && bin_power[k - 1] != 0 ? step_delay(angle, angle_prev, T) : 0;
        angle_prev = angle;
    }
    for (int row = 0; row < nbands; row++) {
        bin_range r = row_bins(row, n, fs, edges, 1);
        double w = 0, p = 0;
        for (int k = r.lo; k < r.hi; k++) {
            w += bin_delay[k] * bin_power[k];
            p += bin_power[k];
        }
        out[row] = static_cast<float>(w / p);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const long count = argc > 1 ? std::atol(argv[1]) : 1000000;
    const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    std::mt19937_64 rng(seed);
    auto ws = std::make_unique<workspace>();
    std::vector<double> power(WORK_LEN / 2), delay(WORK_LEN / 2);
    std::vector<float> a(WORK_LEN), b(WORK_LEN);
    std::vector<int16_t> r1(4096), r2(4096);
    const int lengths[] = {512, 1024, 2048, 4096};
    const int rates[] = {16000, 20000, 25000, 32000, 40000, 50000};
    long delays = 0, differ = 0, angles_differ = 0;
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    for (long f = 0; f < count; f++) {
        const int n = lengths[rng() % 4];
        const int32_t fs = rates[rng() % 6];
        // The emission: three tone bursts of random frequency, delay and
        // strength; the noise of each response its own.
        const double level = std::pow(10.0, uni(rng) * 3), noise = std::pow(10.0, uni(rng) * 2.5);
        double freq[3], start[3], amp[3];
        for (int c = 0; c < 3; c++) {
            freq[c] = 500 + uni(rng) * 4500;
            start[c] = 0.002 + 8.0 / freq[c] + uni(rng) * 0.002;
            amp[c] = level * (0.3 + uni(rng));
        }
        for (int i = 0; i < n; i++) {
            const double t = static_cast<double>(i) / fs;
            double e = 0;
            for (int c = 0; c < 3; c++) {
                const double u = (t - start[c]) * freq[c];
                if (u > 0 && u < 12)
                    e += amp[c] * std::sin(2 * M_PI * u) * std::sin(M_PI * u / 12);
            }
            auto q = [](double v) { return static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0))); };
            r1[static_cast<size_t>(i)] = q(e + noise * gauss(rng));
            r2[static_cast<size_t>(i)] = q(e + noise * gauss(rng));
        }
        const float s1 = static_cast<float>(1e-3 * (0.5 + uni(rng))), s2 = s1;
        for (const band_table *tab : {&octave_bands, &third_octave_bands}) {
            for (int i = 0; i < n; i++)
                a[static_cast<size_t>(i)] = static_cast<float>(static_cast<double>(s1) * r1[static_cast<size_t>(i)] +
                                                               static_cast<double>(s2) * r2[static_cast<size_t>(i)]);
            std::fill(a.begin() + n, a.begin() + 2 * n + 2, 0.0f);
            std::copy(a.begin(), a.begin() + 2 * n + 2, b.begin());
            float before[MAX_BANDS], after[MAX_BANDS];
            long ad = 0;
            gdelay_libm(fs, power.data(), delay.data(), a.data(), static_cast<int16_t>(2 * n), before, tab->edges,
                        tab->n, ad);
            if (tab == &octave_bands)
                angles_differ += ad;
            const measure_ctx ctx{*ws, fs, 0, 0, 0};
            gdelay(ctx, b.data(), static_cast<int16_t>(2 * n), after, tab->edges, tab->n);
            for (int row = 0; row < tab->n; row++) {
                delays++;
                if (std::memcmp(&before[row], &after[row], sizeof(float)) != 0) {
                    differ++;
                    std::printf("recording %ld (n %d, %d Hz), %s row %d: %.9g before, %.9g now\n", f, n, fs, tab->name,
                                row, static_cast<double>(before[row]), static_cast<double>(after[row]));
                }
            }
        }
    }
    std::printf("%ld recordings: %ld delays compared, %ld differ; %ld bins' angles differ\n", count, delays, differ,
                angles_differ);
    return 0;
}
