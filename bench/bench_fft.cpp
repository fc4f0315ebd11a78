// fast() beside FFTW's single-precision real-to-complex transform, beside
// the same transform with its narrower copies of the passes (AVX2 and
// baseline x86-64; fast() takes the widest the processor runs), and beside
// the plain scalar copy of fast() kept for the tests.
//
// Every variant transforms in place and starts each iteration by copying the
// same random input into its buffer, so all of them pay the same copy. The
// FFTW plan is made once, outside the timed loop, with FFTW_MEASURE.
//
// After the usual table a short summary gives, for each n, the time of fast()
// and of the other variants as a multiple of FFTW's time, from the medians
// when the benchmark runs with --benchmark_repetitions, else from the single
// runs; with repetitions a second table gives the spread: each variant's
// fastest and slowest repetition against FFTW's median. On a busy machine
// CPU time is the steadier of the two.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fasubs.h"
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

// fast() with a given copy of the passes: what fast() does after its check
// of n.
void bm_copy(benchmark::State &state, pass_copy copy)
{
    int n = static_cast<int>(state.range(0));
    if (!copy_runs(copy)) {
        state.SkipWithError("this processor does not run the copy");
        return;
    }
    int m = 0;
    while ((1 << m) < n)
        m++;
    std::vector<float> in = random_input(n);
    buffer x(n);
    for (auto _ : state) {
        std::memcpy(x.p, in.data(), n * sizeof(float));
        fast_passes_with(copy, m, x.p);
        benchmark::DoNotOptimize(x.p);
        benchmark::ClobberMemory();
    }
}

void bm_avx2(benchmark::State &state)
{
    bm_copy(state, pass_copy::avx2);
}
void bm_baseline(benchmark::State &state)
{
    bm_copy(state, pass_copy::baseline);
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

double fastest(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}
double slowest(const std::vector<double> &v)
{
    return *std::max_element(v.begin(), v.end());
}

#define SIZES                                                                                                         \
    Arg(256)->Arg(1024)->Arg(4096)->Arg(8192)->ComputeStatistics("min", fastest)->ComputeStatistics("max", slowest)
BENCHMARK(bm_fftw)->SIZES;
BENCHMARK(bm_fast)->SIZES;
BENCHMARK(bm_avx2)->SIZES;
BENCHMARK(bm_baseline)->SIZES;
BENCHMARK(bm_scalar)->SIZES;

const char *const variants[] = {"bm_fast", "bm_avx2", "bm_baseline", "bm_scalar"};

// Console output as usual, plus the times per iteration of every run kept
// by name ("bm_fast/4096"), the median aggregate taking precedence.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    struct times {
        double real = 0, cpu = 0;
    };
    std::map<std::string, times> median, single, low, high;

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
                else if (r.aggregate_name == "min")
                    low[r.run_name.str()] = t;
                else if (r.aggregate_name == "max")
                    high[r.run_name.str()] = t;
            } else {
                single[r.run_name.str()] = t;
            }
        }
    }

    times time_of(const char *variant, int n) const
    {
        std::string name = name_of(variant, n);
        auto it = median.find(name);
        if (it != median.end())
            return it->second;
        it = single.find(name);
        return it == single.end() ? times{} : it->second;
    }

    static times find(const std::map<std::string, times> &m, const std::string &name)
    {
        auto it = m.find(name);
        return it == m.end() ? times{} : it->second;
    }

    static std::string name_of(const char *variant, int n) { return std::string(variant) + "/" + std::to_string(n); }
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
    std::printf("%8s %16s %16s %16s %16s\n", "n", "fast", "AVX2 copy", "baseline copy", "scalar");
    for (int n : {256, 1024, 4096, 8192}) {
        ratio_reporter::times w = reporter.time_of("bm_fftw", n);
        if (w.cpu <= 0.0 || w.real <= 0.0)
            continue;
        std::printf("%8d", n);
        for (const char *variant : variants) {
            ratio_reporter::times t = reporter.time_of(variant, n);
            if (t.cpu > 0.0)
                std::printf("   %6.2f (%5.2f)", t.cpu / w.cpu, t.real / w.real);
            else
                std::printf(" %16s", "-");
        }
        std::printf("\n");
    }
    if (!reporter.low.empty()) {
        std::printf("\nSpread: fastest and slowest repetition relative to FFTW's median, CPU time\n");
        std::printf("%8s %16s %16s %16s %16s %16s\n", "n", "FFTW", "fast", "AVX2 copy", "baseline copy", "scalar");
        for (int n : {256, 1024, 4096, 8192}) {
            ratio_reporter::times w = reporter.time_of("bm_fftw", n);
            if (w.cpu <= 0.0)
                continue;
            std::printf("%8d", n);
            for (const char *variant : {"bm_fftw", "bm_fast", "bm_avx2", "bm_baseline", "bm_scalar"}) {
                std::string name = ratio_reporter::name_of(variant, n);
                ratio_reporter::times lo = ratio_reporter::find(reporter.low, name);
                ratio_reporter::times hi = ratio_reporter::find(reporter.high, name);
                if (lo.cpu > 0.0 && hi.cpu > 0.0)
                    std::printf("   %6.2f - %5.2f", lo.cpu / w.cpu, hi.cpu / w.cpu);
                else
                    std::printf(" %16s", "-");
            }
            std::printf("\n");
        }
    }
    return 0;
}
