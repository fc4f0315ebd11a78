// The per-file analysis of tarvex: wrdata on a 512- and a 4096-point
// recording, beside the twelve transforms it makes, so that the share of
// the transform in the report's time shows in one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fft.h"
#include "run.h"
#include "tarvex.h"
#include "tokwrite.h"

namespace {

// A synthetic recording of n points, written as a TOKEN file and taken up by
// the driver's own steps, as tarvex does it for each file.
struct loaded {
    temp_dir dir;
    file_in_hand hand;
    explicit loaded(int n)
    {
        teoae_params p;
        p.npts = n;
        std::string path = dir / "S.tok";
        write_file(path, tok_bytes(teoae_recording(p)));
        if (!take_file(path.c_str(), hand))
            std::abort();
    }
};

// Runs f with standard output going to /dev/null; the benchmark's own lines
// go to standard output afterwards.
template <class F>
void quietly(F f)
{
    std::fflush(stdout);
    int saved = ::dup(1), null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    f();
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(null);
}

void BM_wrdata(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    quietly([&] {
        loaded l(n);
        for (auto _ : state) {
            report_rows rows;
            wrdata(rows);
        }
    });
}
BENCHMARK(BM_wrdata)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

// The SVG text of a file's figure (what --svg adds to the report, less the
// file it is written to).
void BM_make_figure(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    static figure_data fig;
    quietly([&] {
        loaded l(n);
        figure_facts(l.hand, fig);
        report_rows rows;
        measure(rows, &fig.sp);
        for (auto _ : state)
            benchmark::DoNotOptimize(make_figure(fig, rows).size());
    });
}
BENCHMARK(BM_make_figure)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_report_transforms(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    teoae_params p;
    p.npts = n;
    const tok_layout s = teoae_recording(p);
    const std::vector<int16_t> &r = s.cars[1].samples;
    const float scale = 1000.0f * s.cars[1].pa_per_unit;
    std::vector<float> x(2 * static_cast<size_t>(n) + 2);
    for (auto _ : state) {
        for (int k = 0; k < 11; k++) {
            for (int i = 0; i < n; i++)
                x[static_cast<size_t>(i)] = scale * r[static_cast<size_t>(i)];
            fast(x.data(), n);
        }
        for (int i = 0; i < 2 * n; i++)
            x[static_cast<size_t>(i)] = i < n ? scale * r[static_cast<size_t>(i)] : 0.0f;
        fast(x.data(), 2 * n);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_report_transforms)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
