// The per-file analysis of tarvex: wrdata on a 512- and a 4096-point
// recording, beside the twelve transforms it makes, so that the share of
// the transform in the report's time shows in one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "fft.h"
#include "tarvex.h"
#include "tokwrite.h"

namespace {

struct loaded {
    std::vector<int16_t> st, r1, r2;
};

// Puts a synthetic recording of n points where the driver would.
loaded load(int n)
{
    teoae_params p;
    p.npts = n;
    tok_spec s = teoae_recording(p);
    loaded l{s.cars[0].samples, s.cars[1].samples, s.cars[2].samples};
    for (auto *v : {&l.st, &l.r1, &l.r2})
        v->resize(std::max(n, 256));
    rate = 25000;
    npts = n;
    nto2 = static_cast<int16_t>(n);
    itime1 = s.cars[1].win_start;
    itime2 = s.cars[1].win_end;
    st_scale = 1000.0f * s.cars[0].pa_per_unit;
    r1_scale = 1000.0f * s.cars[1].pa_per_unit;
    r2_scale = 1000.0f * s.cars[2].pa_per_unit;
    return l;
}

void BM_wrdata(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    loaded l = load(n);
    // The report goes to /dev/null while it is timed; the benchmark's own
    // lines to standard output afterwards.
    std::fflush(stdout);
    int saved = ::dup(1), null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    for (auto _ : state) {
        // wrdata adjusts the stimulus in place; each file brings its own.
        std::vector<int16_t> st = l.st;
        ::st = st.data();
        r1 = l.r1.data();
        r2 = l.r2.data();
        wrdata();
    }
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(null);
}
BENCHMARK(BM_wrdata)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_report_transforms(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    loaded l = load(n);
    std::vector<float> x(2 * static_cast<size_t>(n) + 2);
    for (auto _ : state) {
        for (int k = 0; k < 11; k++) {
            for (int i = 0; i < n; i++)
                x[static_cast<size_t>(i)] = r1_scale * l.r1[static_cast<size_t>(i)];
            fast(x.data(), n);
        }
        for (int i = 0; i < 2 * n; i++)
            x[static_cast<size_t>(i)] = i < n ? r1_scale * l.r1[static_cast<size_t>(i)] : 0.0f;
        fast(x.data(), 2 * n);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_report_transforms)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
