// transforms N FILES [fftw [K]]: times the transforms of FILES recordings
// of N points, K of N points (default 11) and one of 2N per file, and
// prints the median over several runs, in seconds, with the spread (min
// and max). Eleven and one are the twelve of the published analysis, the
// yardstick of the batch ratios; tarvex itself makes five and one (its
// four cross-powers share two spectra). With "fftw", the same transforms by FFTW's single-precision
// real-to-complex plans (measured plans, made before the clock starts):
// the yardstick of what a transform of these lengths costs on this
// machine. With TRANSFORMS_CPU set in the environment it prints the median
// wall time and the median processor time of the runs instead.
#include <fftw3.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fft.h"

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: transforms N FILES [fftw [K]]\n");
        return 2;
    }
    const int n = std::atoi(argv[1]);
    const int files = std::atoi(argv[2]);
    const bool fftw = argc >= 4 && std::strcmp(argv[3], "fftw") == 0;
    const int of_n = argc == 5 ? std::atoi(argv[4]) : 11;
    std::vector<float> x(2 * static_cast<size_t>(n) + 2), src(x.size());
    for (size_t i = 0; i < src.size(); i++)
        src[i] = static_cast<float>((i * 7919) % 2001) - 1000.0f;

    float *in = fftwf_alloc_real(2 * static_cast<size_t>(n));
    fftwf_complex *out = fftwf_alloc_complex(static_cast<size_t>(n) + 1);
    fftwf_plan p1 = nullptr, p2 = nullptr;
    if (fftw) {
        p1 = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
        p2 = fftwf_plan_dft_r2c_1d(2 * n, in, out, FFTW_MEASURE);
    }

    // The processor time of each run as well: on a busy machine the wall
    // time counts the waits for a processor too.
    auto cpu_now = [] {
        timespec ts;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    };
    std::vector<double> runs, cpu_runs;
    for (int r = 0; r < 7; r++) {
        const double c0 = cpu_now();
        auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < files; f++) {
            if (fftw) {
                for (int k = 0; k < of_n; k++) {
                    std::copy(src.begin(), src.begin() + n, in);
                    fftwf_execute(p1);
                }
                std::copy(src.begin(), src.end() - 2, in);
                fftwf_execute(p2);
                continue;
            }
            for (int k = 0; k < of_n; k++) {
                std::copy(src.begin(), src.begin() + n, x.begin());
                fast(x.data(), n);
            }
            std::copy(src.begin(), src.end() - 2, x.begin());
            fast(x.data(), 2 * n);
        }
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        cpu_runs.push_back(cpu_now() - c0);
    }
    if (fftw) {
        fftwf_destroy_plan(p1);
        fftwf_destroy_plan(p2);
    }
    fftwf_free(in);
    fftwf_free(out);
    std::sort(runs.begin(), runs.end());
    std::sort(cpu_runs.begin(), cpu_runs.end());
    // TRANSFORMS_CPU set: the median wall time and the median processor
    // time instead.
    if (std::getenv("TRANSFORMS_CPU") != nullptr)
        std::printf("%.6f %.6f\n", runs[runs.size() / 2], cpu_runs[cpu_runs.size() / 2]);
    else
        std::printf("%.6f %.6f %.6f\n", runs[runs.size() / 2], runs.front(), runs.back());
    return 0;
}
