// The standard error of each band's A+B level (apb_se_db): its arithmetic
// against cases worked out by hand and a brute-force sum over the bins'
// pairs, and the statistic itself by simulation, through the built
// program: many recordings of one known emission, each with noise of its
// own, written by the tests' TOKEN writer; the spread of each band's A+B
// level over the draws against the mean error the CSV table reports.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"
#include "tarvex.h"
#include "tokwrite.h"

namespace {

const double db = 10.0 / std::numbers::ln10; // dB per neper of power

// prefix followed by v in decimal ("n512").
std::string numbered(const char *prefix, size_t v)
{
    std::string s = prefix;
    s += std::to_string(v);
    return s;
}

// A band of pure noise (A+B no stronger than A-B) varies by its mean over
// independent bins alone: 10 / ln 10 / sqrt(bins) dB. With an emission of
// S = P - M, sqrt(2 S M + M^2) / (S + M); the error falls as the S/N
// grows, as sqrt(2 M / P) far above the noise. No power in A+B or A-B (a
// sentinel level), or a figure that is not a number, gives no error.
TEST(LevelSe, WorkedCases)
{
    struct se_case {
        double apb, amb, bins, want;
    };
    const se_case cases[] = {
        {1.0, 1.0, 10, db / std::sqrt(10.0)},
        {0.5, 2.0, 10, db / std::sqrt(10.0)},                                  // A+B below its noise: S = 0
        {2.0, 1.0, 10, db * std::sqrt(2 * 1 * 1 + 1.0) / 2 / std::sqrt(10.0)}, // S = M
        {101.0, 1.0, 25, db * std::sqrt(2 * 100 * 1 + 1.0) / 101 / 5},         // S/N 20 dB
        {1e30, 1e-10, 4, db * std::sqrt(2e-40) / 2},                           // far above: sqrt(2 M / P)
        {1.0, 1.0, 5.5, db / std::sqrt(5.5)},                                  // fewer independent bins than bins
    };
    for (const se_case &c : cases) {
        const float got = level_se(c.apb, c.amb, c.bins);
        EXPECT_NEAR(got, c.want, 2e-7 * c.want) << c.apb << " " << c.amb << " " << c.bins;
    }
    const double nan = std::nan("");
    const double none[][2] = {{0.0, 1.0}, {1.0, 0.0}, {-1.0, 1.0}, {nan, 1.0}, {1.0, nan}};
    for (const auto &pair : none)
        EXPECT_TRUE(std::isnan(level_se(pair[0], pair[1], 10))) << pair[0] << " " << pair[1];
}

// The independent bins of a band, against the sum over every pair of its
// bins of the squared correlation of their noise, formed here from the
// transform of the record's window (npts ones, then zeros) by brute force:
// all of a band's bins where there are no zeros, about bins * npts / nfft
// in a wide band, and one bin is always one. Exact up to 33 bins (the
// pairs up to 32 bins apart are summed as they are), within 0.3 % beyond.
TEST(LevelSe, IndependentBinsOfAZeroPaddedRecord)
{
    auto brute = [](int bins, int npts, int nfft) {
        std::vector<std::complex<double>> w(static_cast<size_t>(bins));
        for (int m = 0; m < bins; m++)
            for (int t = 0; t < npts; t++)
                w[static_cast<size_t>(m)] += std::polar(1.0, -2.0 * std::numbers::pi * m * t / nfft);
        double pairs = 0;
        for (int k = 0; k < bins; k++)
            for (int j = 0; j < bins; j++)
                pairs += std::norm(w[static_cast<size_t>(std::abs(k - j))]) / (double(npts) * npts);
        return double(bins) * bins / pairs;
    };
    struct bins_case {
        int bins, npts, nfft;
    };
    const bins_case cases[] = {{10, 300, 512},  {29, 300, 512},     {33, 300, 512},    {34, 300, 512},
                               {255, 300, 512}, {15, 3000, 4096},   {160, 3000, 4096}, {2047, 3000, 4096},
                               {20, 257, 512},  {2049, 4095, 4096}, {2, 300, 512},     {256, 300, 512},
                               {3, 3, 4},       {9, 10, 16},        {58, 2049, 4096}};
    for (const bins_case &c : cases) {
        const double want = brute(c.bins, c.npts, c.nfft);
        EXPECT_NEAR(independent_bins(c.bins, bin_overlap_of(c.npts, c.nfft)), want,
                    (c.bins <= OVERLAP_LAGS + 1 ? 1e-9 : 3e-3) * want)
            << c.bins << " bins, " << c.npts << " of " << c.nfft;
    }
    for (int bins : {1, 10, 2047})
        EXPECT_EQ(independent_bins(bins, bin_overlap_of(4096, 4096)), bins);
    EXPECT_EQ(independent_bins(1, bin_overlap_of(300, 512)), 1);
    EXPECT_EQ(independent_bins(0, bin_overlap_of(300, 512)), 0);
    // A wide band of a record half of its transform: half its bins, less
    // a little for the correlation reaching past its edges.
    const double half = independent_bins(400, bin_overlap_of(2048, 4096));
    EXPECT_GT(half, 0.5 * 400);
    EXPECT_LT(half, 0.5 * 400 * 1.02);
}

// The simulation. Each case is 400 recordings of one emission (the
// writer's, scaled) with independent noise of 0.02 mPa rms per response,
// at 512 and 4096 points and at 300 and 3000 (zero-padded to 512 and
// 4096), with no emission (S/N 0 dB) and three emission levels (S/N about
// 10, 20 and 35 dB in ALL, 0 to 50 dB over the bands), each analysed
// with the octave, 1-kHz, third-octave and wide bands. For every band of
// at least 10 bins, the spread (sample standard deviation) of its A+B
// level over the draws divided by its mean apb_se_db must lie within 0.8
// to 1.25. The tolerance follows from the sample: with 400 draws the
// spread's own relative error is 1 / sqrt(2 * 399) = 3.5 %, and the
// error's own bias (the delta method, the noise estimated from the one
// recording, the emission's place in a zero-padded record) lies between
// about -5 % and +10 % for bands of 10 bins and more (DESIGN.md), so the
// window leaves four of the spread's errors on either side.
TEST(LevelSe, SpreadOverNoiseDrawsMatchesTheMeanReportedError)
{
    namespace fs = std::filesystem;
    temp_dir dir;
    const int draws = 400;
    const int lengths[] = {512, 4096, 300, 3000};
    const double emissions[] = {0.0, 0.03, 0.1, 0.5}; // mPa peak per component at 512 points
    const std::vector<std::vector<std::string>> tables = {{}, {"-k"}, {"-c"}, {"-a"}};
    const unsigned jobs = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::string> tables_out;
    for (int npts : lengths) {
        // The files of one length at a time: n<npts>/e<level>/d<draw>.tok.
        std::ofstream list(dir / "list");
        for (size_t e = 0; e < std::size(emissions); e++) {
            // Each case has an emission and noise of its own (its seed):
            // cases that shared their noise draws would share their
            // spreads' sampling errors too.
            teoae_params p;
            p.npts = npts;
            p.seed = static_cast<uint32_t>(7 + 10 * static_cast<size_t>(npts) + e);
            // The same S/N at every length: the noise's power grows with
            // the record, the emission's stays.
            p.emission_mpa = emissions[e] * std::sqrt(npts / 512.0);
            p.noise_mpa = 0.02;
            const std::string folder = numbered("n", size_t(npts)) + numbered("/e", e);
            fs::create_directories(dir / folder);
            const std::vector<tok_layout> recs = teoae_draws(p, draws);
            for (size_t d = 0; d < recs.size(); d++) {
                const std::string name = folder + numbered("/d", d) + ".tok";
                ASSERT_TRUE(write_file(dir / name, tok_bytes(recs[d])));
                list << name << '\n';
            }
        }
        list.close();
        for (size_t t = 0; t < tables.size(); t++) {
            std::vector<std::string> args = {"--csv", numbered("--jobs=", jobs)};
            args.insert(args.end(), tables[t].begin(), tables[t].end());
            args.push_back("--files-from=list");
            const std::string out = numbered("table_", size_t(npts)) + numbered("_", t) + ".csv";
            const pid_t pid = spawn(TARVEX_BIN, args, dir.path, dir / out, dir / "err");
            ASSERT_EQ(wait_for(pid), 0) << read_file(dir / "err");
            tables_out.push_back(dir / out);
        }
        fs::remove_all(dir / numbered("n", size_t(npts)));
    }

    const std::string script = R"PY(
import csv, math, statistics, struct, sys
f32 = lambda x: struct.unpack('f', struct.pack('f', x))[0]
groups = {}
for path in sys.argv[1:]:
    with open(path, encoding='utf-8', newline='') as f:
        for r in csv.DictReader(f):
            length, level, _ = r['file'].split('/')
            nfft, rate = int(r['nfft']), int(r['rate_hz'])
            if r['band'] == 'ALL':
                bins = nfft // 2 - 1
            else:
                # The band's bins as the program takes them: the float edges
                # times the record in ms, rounded, .5 up.
                t = nfft * 1000.0 / rate
                edge = lambda e: min(max(math.floor(t * f32(float(e)) + 0.5), 0), nfft // 2 + 1)
                bins = edge(r['hi_khz']) - edge(r['lo_khz'])
            g = groups.setdefault((r['table'], int(r['npts']), level, r['band'], bins), ([], [], []))
            g[0].append(float(r['apb_db']))
            g[1].append(float(r['apb_se_db']))
            g[2].append(float(r['sn_db']))
bad, tested, small = [], {}, []
for (table, npts, level, band, bins), (apb, se, sn) in sorted(groups.items()):
    assert len(apb) == 400, (table, npts, level, band, len(apb))
    ratio = statistics.stdev(apb) / statistics.fmean(se)
    mean_sn = statistics.fmean(sn)
    if bins < 10:
        small.append(ratio)
        continue
    t = tested.setdefault((table, npts, level), [])
    t.append((ratio, mean_sn))
    if not 0.8 <= ratio <= 1.25:
        bad.append((table, npts, level, band, bins, round(mean_sn, 1), round(ratio, 3)))
print('table npts emission bands S/N(dB) spread/se: min max')
for (table, npts, level), t in sorted(tested.items()):
    r = [x[0] for x in t]
    s = [x[1] for x in t]
    print(f'{table} {npts} {level} {len(t)} {min(s):.1f}..{max(s):.1f} {min(r):.3f} {max(r):.3f}')
every = [x for t in tested.values() for x in t]
print(f'all {len(every)} bands: spread/se {min(x[0] for x in every):.3f} .. {max(x[0] for x in every):.3f}')
print(f'bands of fewer than 10 bins (not checked): {len(small)}, spread/se {min(small):.3f} .. {max(small):.3f}')
assert not bad, bad
# The cases span S/N from 0 (no emission) to 30 dB and beyond, at every length and table.
for table in ('octave', '1-kHz', 'third-octave', 'wide'):
    for npts in (512, 4096, 300, 3000):
        s = [x[1] for (tb, n, _), t in tested.items() if tb == table and n == npts for x in t]
        assert min(s) < 1 and max(s) > 30, (table, npts, min(s), max(s))
print('ok')
)PY";
    ASSERT_TRUE(write_file(dir / "spread.py", std::vector<uint8_t>(script.begin(), script.end())));
    std::vector<std::string> args = {dir / "spread.py"};
    args.insert(args.end(), tables_out.begin(), tables_out.end());
    run_result py = run("/usr/bin/python3", args);
    std::cout << py.out;
    EXPECT_EQ(py.status, 0) << py.err;
    EXPECT_NE(py.out.find("\nok\n"), std::string::npos) << py.err;
}

} // namespace
