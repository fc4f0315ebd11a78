// fast() beside FFTW's single-precision real-to-complex transform, and beside
// the plain scalar copy of fast() kept for the tests.
//
// Every variant transforms in place and starts each iteration by copying the
// same random input into its buffer, so all of them pay the same copy. The
// FFTW plan is made once, outside the timed loop, with FFTW_MEASURE.
//
// After the usual table a short summary gives, for each n, the time of fast()
// and of the scalar copy as a multiple of FFTW's time, from the medians when
// the benchmark runs with --benchmark_repetitions, else from the single runs.
// On a busy machine CPU time is the steadier of the two.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fft.h"
#include "fft_reference.h"

namespace {

std::vector<float> random_input(int n)
{
    std::mt19937 gen(12345);
    std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
    std::vector<float> v(n);
    for (float &f : v)
        f = dist(gen);
    return v;
}

// An n + 2 float buffer with FFTW's alignment, used by every variant.
struct buffer {
    float *p;
    explicit buffer(int n) : p(fftwf_alloc_real(n + 2)) {}
    ~buffer() { fftwf_free(p); }
    buffer(const buffer &) = delete;
    buffer &operator=(const buffer &) = delete;
};

void bm_fast(benchmark::State &state)
{
    int n = static_cast<int>(state.range(0));
    std::vector<float> in = random_input(n);
    buffer x(n);
    for (auto _ : state) {
        std::memcpy(x.p, in.data(), n * sizeof(float));
        fast(x.p, n);
        benchmark::DoNotOptimize(x.p);
        benchmark::ClobberMemory();
    }
}

void bm_scalar(benchmark::State &state)
{
    int n = static_cast<int>(state.range(0));
    std::vector<float> in = random_input(n);
    buffer x(n);
    for (auto _ : state) {
        std::memcpy(x.p, in.data(), n * sizeof(float));
        fftref::fast(x.p, n);
        benchmark::DoNotOptimize(x.p);
        benchmark::ClobberMemory();
    }
}

void bm_fftw(benchmark::State &state)
{
    int n = static_cast<int>(state.range(0));
    std::vector<float> in = random_input(n);
    buffer x(n);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, x.p, reinterpret_cast<fftwf_complex *>(x.p), FFTW_MEASURE);
    for (auto _ : state) {
        std::memcpy(x.p, in.data(), n * sizeof(float));
        fftwf_execute(plan);
        benchmark::DoNotOptimize(x.p);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
}

#define SIZES Arg(256)->Arg(1024)->Arg(4096)->Arg(8192)
BENCHMARK(bm_fftw)->SIZES;
BENCHMARK(bm_fast)->SIZES;
BENCHMARK(bm_scalar)->SIZES;

// Console output as usual, plus the times per iteration of every run kept
// by name ("bm_fast/4096"), the median aggregate taking precedence.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    struct times {
        double real = 0, cpu = 0;
    };
    std::map<std::string, times> median, single;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred || r.iterations == 0)
                continue;
            times t{r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median")
                    median[r.run_name.str()] = t;
            } else {
                single[r.run_name.str()] = t;
            }
        }
    }

    times time_of(const char *variant, int n) const
    {
        char name[64];
        std::snprintf(name, sizeof name, "%s/%d", variant, n);
        auto it = median.find(name);
        if (it != median.end())
            return it->second;
        it = single.find(name);
        return it == single.end() ? times{} : it->second;
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nTime relative to FFTW r2c, %s: CPU time (real time)\n",
                reporter.median.empty() ? "single runs" : "medians");
    std::printf("%8s %16s %16s\n", "n", "fast", "scalar");
    for (int n : {256, 1024, 4096, 8192}) {
        ratio_reporter::times w = reporter.time_of("bm_fftw", n);
        if (w.cpu <= 0.0 || w.real <= 0.0)
            continue;
        std::printf("%8d", n);
        for (const char *variant : {"bm_fast", "bm_scalar"}) {
            ratio_reporter::times t = reporter.time_of(variant, n);
            if (t.cpu > 0.0)
                std::printf("   %6.2f (%5.2f)", t.cpu / w.cpu, t.real / w.real);
            else
                std::printf(" %16s", "-");
        }
        std::printf("\n");
    }
    return 0;
}
