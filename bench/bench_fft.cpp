// fast() beside FFTW's single-precision real-to-complex transform (out of
// place, the yardstick; and in place, for comparison), beside the same
// transform with its narrower copies of the passes (AVX2 and baseline
// x86-64; fast() takes the widest the processor runs), and beside the plain
// scalar copy of fast() kept for the tests.
//
// Every variant starts each iteration by copying the same random input into
// its input buffer, so all of them pay the same copy (a caller of fast()
// must, its transform being in place; FFTW out of place leaves its input
// alone, but a caller fills it for each new signal all the same). FFTW's
// plans are made once, outside the timed loops, with FFTW_MEASURE (the
// fastest of three plans, see fftw_variant).
//
// Two measurements:
//  - the usual table of Google Benchmark, its repetitions run in random
//    order (--benchmark_enable_random_interleaving) so that a change in the
//    machine's load falls on every variant alike;
//  - then the ratios that count, in turns: for each n, fast(), FFTW out of
//    place, FFTW in place and fast()'s narrower copies of the passes run
//    by turns, a batch of about 2 ms each, the order rotating from turn to
//    turn; each turn gives each variant's ratio to FFTW out of place, and
//    the summary prints the median ratio (for fast() with the lowest and
//    highest turn). A busy machine slows all of a turn alike, so the
//    median ratio is steadier than a ratio of medians. The ratios are of
//    the thread's CPU time (time spent waiting for a core while other
//    programs run is not the transform's), the median ratio of wall times
//    beside fast()'s. --turns=N sets the number of turns (default 41).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <time.h>
#include <vector>

#include "fasubs.h"
#include "fft.h"
#include "fft_reference.h"

namespace {

std::vector<float> random_input(int n)
{
    std::mt19937 gen(12345);
    std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float &f : v)
        f = dist(gen);
    return v;
}

// A buffer of floats with FFTW's alignment.
struct buffer {
    float *p;
    explicit buffer(int count) : p(fftwf_alloc_real(static_cast<size_t>(count))) {}
    ~buffer() { fftwf_free(p); }
    buffer(const buffer &) = delete;
    buffer &operator=(const buffer &) = delete;
};

// One transform of each kind, ready to run: run() copies the input in and
// transforms it.
class variant {
public:
    virtual ~variant() = default;
    virtual void run() = 0;
};

class fast_variant : public variant {
public:
    explicit fast_variant(int n) : n_(n), in_(random_input(n)), x_(n + 2) {}
    void run() override
    {
        std::memcpy(x_.p, in_.data(), static_cast<size_t>(n_) * sizeof(float));
        fast(x_.p, n_);
        benchmark::DoNotOptimize(x_.p);
        benchmark::ClobberMemory();
    }

private:
    int n_;
    std::vector<float> in_;
    buffer x_;
};

// fast() with a given copy of the passes: what fast() does after its check
// of n.
class copy_variant : public variant {
public:
    copy_variant(int n, pass_copy copy) : n_(n), copy_(copy), in_(random_input(n)), x_(n + 2)
    {
        while ((1 << m_) < n)
            m_++;
    }
    void run() override
    {
        std::memcpy(x_.p, in_.data(), static_cast<size_t>(n_) * sizeof(float));
        fast_passes_with(copy_, m_, x_.p);
        benchmark::DoNotOptimize(x_.p);
        benchmark::ClobberMemory();
    }

private:
    int n_, m_ = 0;
    pass_copy copy_;
    std::vector<float> in_;
    buffer x_;
};

class scalar_variant : public variant {
public:
    explicit scalar_variant(int n) : n_(n), in_(random_input(n)), x_(n + 2) {}
    void run() override
    {
        std::memcpy(x_.p, in_.data(), static_cast<size_t>(n_) * sizeof(float));
        fftref::fast(x_.p, n_);
        benchmark::DoNotOptimize(x_.p);
        benchmark::ClobberMemory();
    }

private:
    int n_;
    std::vector<float> in_;
    buffer x_;
};

double thread_seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The CPU time of v's fastest batch of 100 calls, of five.
double fastest_batch(variant &v)
{
    double best = 0;
    for (int b = 0; b < 5; b++) {
        double t0 = thread_seconds();
        for (int k = 0; k < 100; k++)
            v.run();
        double t = thread_seconds() - t0;
        if (b == 0 || t < best)
            best = t;
    }
    return best;
}

// FFTW's r2c with a measured plan, out of place (input n floats, output
// n/2 + 1 complex values in a buffer of its own) or in place. FFTW_MEASURE
// times candidate plans, and on a busy machine it does not always find the
// same one: the plan kept is the fastest of three, each measured afresh
// (the wisdom forgotten in between), so that the yardstick is FFTW at its
// best and the same from run to run.
class fftw_variant : public variant {
public:
    fftw_variant(int n, bool in_place) : n_(n), in_(random_input(n)), x_(n + 2), out_(in_place ? 0 : n + 2)
    {
        fftwf_complex *out = reinterpret_cast<fftwf_complex *>(in_place ? x_.p : out_.p);
        double best = 0;
        for (int k = 0; k < 3; k++) {
            fftwf_forget_wisdom();
            fftwf_plan p = fftwf_plan_dft_r2c_1d(n, x_.p, out, FFTW_MEASURE);
            if (p == nullptr) {
                std::fprintf(stderr, "bench_fft: FFTW made no plan for n = %d\n", n);
                std::exit(1);
            }
            plan_ = p;
            double t = fastest_batch(*this);
            if (k == 0 || t < best) {
                if (k > 0)
                    fftwf_destroy_plan(kept_);
                kept_ = p, best = t;
            } else {
                fftwf_destroy_plan(p);
            }
        }
        plan_ = kept_;
    }
    ~fftw_variant() override { fftwf_destroy_plan(plan_); }
    void run() override
    {
        std::memcpy(x_.p, in_.data(), static_cast<size_t>(n_) * sizeof(float));
        fftwf_execute(plan_);
        benchmark::DoNotOptimize(x_.p);
        benchmark::ClobberMemory();
    }

private:
    int n_;
    std::vector<float> in_;
    buffer x_, out_;
    fftwf_plan plan_ = nullptr, kept_ = nullptr;
};

template <class V, class... Args>
void bm(benchmark::State &state, Args... args)
{
    V v(static_cast<int>(state.range(0)), args...);
    for (auto _ : state)
        v.run();
}

void bm_fftw_out(benchmark::State &state)
{
    bm<fftw_variant>(state, false);
}
void bm_fftw_in(benchmark::State &state)
{
    bm<fftw_variant>(state, true);
}
void bm_fast(benchmark::State &state)
{
    bm<fast_variant>(state);
}
void bm_copy(benchmark::State &state, pass_copy copy)
{
    if (!copy_runs(copy)) {
        state.SkipWithError("this processor does not run the copy");
        return;
    }
    bm<copy_variant>(state, copy);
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
    bm<scalar_variant>(state);
}

const int sizes[] = {512, 4096, 8192};

#define SIZES Arg(512)->Arg(4096)->Arg(8192)
BENCHMARK(bm_fftw_out)->SIZES;
BENCHMARK(bm_fftw_in)->SIZES;
BENCHMARK(bm_fast)->SIZES;
BENCHMARK(bm_avx2)->SIZES;
BENCHMARK(bm_baseline)->SIZES;
BENCHMARK(bm_scalar)->SIZES;

struct seconds {
    double cpu, wall;
};

// Seconds per call of v (CPU and wall time), over a batch of `calls` calls.
seconds per_call(variant &v, int calls)
{
    double c0 = thread_seconds();
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < calls; k++)
        v.run();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return {(thread_seconds() - c0) / calls, wall / calls};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// The variants of the turns: fast(), FFTW out of place and in place, and
// fast()'s narrower copies of the passes where the processor runs them.
enum { v_fast, v_out, v_in, v_avx2, v_baseline, v_count };

struct turn_summary {
    double time[v_count] = {};  // medians, CPU seconds per call (0: not run)
    double ratio[v_count] = {}; // each / FFTW out of place, median per turn
    double lo = 0, hi = 0;      // fast / FFTW out of place, lowest and highest turn
    double wall = 0;            // fast / FFTW out of place, wall times, median per turn
};

// The variants by turns, the order rotating from turn to turn; each batch
// takes about 2 ms.
turn_summary turns(int n, int count)
{
    fast_variant f(n);
    fftw_variant out(n, false), in(n, true);
    copy_variant avx2(n, pass_copy::avx2), base(n, pass_copy::baseline);
    variant *vs[v_count] = {&f, &out, &in, nullptr, nullptr};
    if (copy_runs(pass_copy::avx2))
        vs[v_avx2] = &avx2;
    vs[v_baseline] = &base;
    for (variant *v : vs) // warm the caches and the plans
        if (v != nullptr)
            per_call(*v, 50);
    double probe = per_call(out, 200).cpu;
    int calls = std::max(20, static_cast<int>(2e-3 / std::max(probe, 1e-9)));
    std::vector<double> times[v_count], ratios[v_count], wall;
    for (int t = 0; t < count; t++) {
        seconds s[v_count] = {};
        for (int k = 0; k < v_count; k++) {
            int which = (t + k) % v_count;
            if (vs[which] != nullptr)
                s[which] = per_call(*vs[which], calls);
        }
        for (int v = 0; v < v_count; v++) {
            if (vs[v] == nullptr)
                continue;
            times[v].push_back(s[v].cpu);
            ratios[v].push_back(s[v].cpu / s[v_out].cpu);
        }
        wall.push_back(s[v_fast].wall / s[v_out].wall);
    }
    turn_summary r;
    for (int v = 0; v < v_count; v++) {
        if (vs[v] == nullptr)
            continue;
        r.time[v] = median(times[v]);
        r.ratio[v] = median(ratios[v]);
    }
    r.lo = *std::min_element(ratios[v_fast].begin(), ratios[v_fast].end());
    r.hi = *std::max_element(ratios[v_fast].begin(), ratios[v_fast].end());
    r.wall = median(wall);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    int count = 41;
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "--turns=", 8) == 0) {
            count = std::max(1, std::atoi(argv[i] + 8));
            for (int j = i; j + 1 < argc; j++)
                argv[j] = argv[j + 1];
            argc--;
            i--;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf(
        "\nfast() (%s copy) against FFTW r2c out of place (FFTW_MEASURE, best of 3 plans), %d alternating turns:\n"
        "CPU time, the median of the turns' ratios; for fast() also the lowest and highest turn,\n"
        "and the median ratio of wall times; times are medians per call\n",
        copy_name(chosen_copy()), count);
    std::printf("%6s %9s %10s   %-30s %10s %10s %10s\n", "n", "fast", "FFTW out", "fast / FFTW out (wall)", "FFTW in",
                "AVX2 copy", "baseline");
    for (int n : sizes) {
        turn_summary s = turns(n, count);
        std::printf("%6d %6.2f us %7.2f us   %5.2f [%4.2f, %4.2f] (%4.2f)", n, s.time[v_fast] * 1e6,
                    s.time[v_out] * 1e6, s.ratio[v_fast], s.lo, s.hi, s.wall);
        for (int v : {v_in, v_avx2, v_baseline}) {
            if (s.time[v] > 0)
                std::printf(" %10.2f", s.ratio[v]);
            else
                std::printf(" %10s", "-");
        }
        std::printf("\n");
    }
    return 0;
}
