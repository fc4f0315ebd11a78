// The per-file analysis of tarvex: wrdata on a 512- and a 4096-point
// recording, beside the six transforms it makes (five of n points, one of
// 2n), so that the share of the transform in the report's time shows in
// one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
    recording rec;
    std::unique_ptr<file_room> room = std::make_unique<file_room>();
    explicit loaded(int n, uint32_t seed = 1)
    {
        teoae_params p;
        p.npts = n;
        p.seed = seed;
        std::string path = dir / "S.tok";
        write_file(path, tok_bytes(teoae_recording(p)));
        if (!load(path, room->bytes, rec).loaded())
            std::abort();
    }
};

// The measures and the text report of one file (what tarvex does per file
// between reading it and writing its output).
void BM_wrdata(benchmark::State &state)
{
    loaded l(static_cast<int>(state.range(0)));
    const options opt;
    std::string out;
    for (auto _ : state) {
        out.clear();
        wrdata(out, measure(l.rec, opt, l.room->ws));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_wrdata)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

// The SVG text of a file's figure (what --svg adds to the report, less the
// file it is written to).
void BM_make_figure(benchmark::State &state)
{
    loaded l(static_cast<int>(state.range(0)));
    const report_rows rows = measure(l.rec, options{}, l.room->ws, &l.room->sp);
    for (auto _ : state) {
        make_figure(l.rec, l.room->sp, rows, l.room->svg, l.room->plan);
        benchmark::DoNotOptimize(l.room->svg.size());
    }
}
BENCHMARK(BM_make_figure)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

// The same for 16 recordings of other noise in turn, as a run draws them:
// the values that decide a figure's branches (which of a column's extremes
// comes first) differ from one figure to the next, as they do in a run,
// where one recording drawn again and again lets the processor learn them.
void BM_make_figure_in_turn(benchmark::State &state)
{
    constexpr uint32_t COUNT = 16;
    std::vector<std::unique_ptr<loaded>> files;
    std::vector<report_rows> rows;
    std::vector<std::unique_ptr<spectra>> sp;
    for (uint32_t k = 0; k < COUNT; k++) {
        files.push_back(std::make_unique<loaded>(static_cast<int>(state.range(0)), 100 + k));
        sp.push_back(std::make_unique<spectra>());
        rows.push_back(measure(files[k]->rec, options{}, files[k]->room->ws, sp[k].get()));
    }
    std::string svg;
    figure_plan plan;
    size_t k = 0;
    for (auto _ : state) {
        make_figure(files[k]->rec, *sp[k], rows[k], svg, plan);
        benchmark::DoNotOptimize(svg.size());
        k = (k + 1) % COUNT;
    }
}
BENCHMARK(BM_make_figure_in_turn)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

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
        for (int k = 0; k < 5; k++) {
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
