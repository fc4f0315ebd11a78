// The table of changes' decisions by simulation, through the built program:
// studies of many ears, each recording written by the tests' TOKEN writer
// with one known emission (its phases from the ear's seed) and noise of its
// own, the table read back by Python's csv module.
//
// - On steady ears (the same emission at every visit) with no retest SD and
//   no shift, a band is flagged (drop, lost or rise) as often as alpha says:
//   at alpha 0.05, between 0.025 and 0.085 of the bands that can be flagged
//   (with about 750 decisions the share's standard error is 0.008: the
//   window is three of them either side, with room for the standard error's
//   own few per cent).
// - A true fall of the emission by 6 dB, at a baseline S/N of 10 dB or more,
//   is flagged with the defaults in at least 95 % of the bands.
// - With a refit spread of 1.5 dB (each recording's emission scaled by its
//   own draw of a normal gain) and 30 same-day pairs, --retest-sd=study finds
//   1.5 dB within 30 % in the bands of S/N above 15 dB (the variance over 30
//   pairs has a relative standard error of sqrt(2 / 30) = 26 %, its square
//   root 13 %), and steady ears are then flagged near alpha.
// - A steady band that sits at a criterion and crosses it on noise, which a
//   rule blind to the change flagged "lost", is not flagged; an ear whose
//   baseline was taken low and that recovers is flagged "rise".
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"
#include "tarvex.h"
#include "tokwrite.h"

namespace fs = std::filesystem;

namespace {

// A normal draw of the test's own (SplitMix64 and Box-Muller), the same on
// every machine.
struct normal_draws {
    uint64_t s;
    uint64_t next()
    {
        uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double uniform() { return (static_cast<double>(next() >> 11) + 0.5) / 9007199254740992.0; }
    double gauss() { return std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * std::numbers::pi * uniform()); }
};

// One recording of a study: its ear (by the subject's seed), its date, its
// emission's scale, its noise draw.
struct visit_file {
    std::string path;
    std::string subject;
    char ear = 'L';
    std::string date;
    uint32_t seed = 1;
    int draw = 0;
    double emission = 0.2;
    int npts = 512;
};

class ChangeDecisions : public ::testing::Test {
protected:
    temp_dir dir;

    void write(const std::vector<visit_file> &files)
    {
        std::ofstream list(dir / "list");
        for (const visit_file &v : files) {
            teoae_params p;
            p.npts = v.npts;
            p.seed = v.seed;
            p.ear = v.ear;
            p.emission_mpa = v.emission;
            p.patient_last = v.subject;
            p.patient_first.assign(1, 'A');
            p.test_date = v.date;
            fs::create_directories(fs::path(dir / v.path).parent_path());
            ASSERT_TRUE(write_file(dir / v.path, tok_bytes(teoae_draw(p, v.draw))));
            list << v.path << '\n';
        }
    }

    // The run's table of changes with options; its standard error.
    std::string changes(const std::vector<std::string> &options)
    {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--changes=changes.csv", "--jobs=4", "--files-from=list"});
        const pid_t pid = spawn(TARVEX_BIN, args, dir.path, dir / "out", dir / "err");
        EXPECT_EQ(wait_for(pid), 0) << read_file(dir / "err");
        return read_file(dir / "err");
    }

    // A Python script over the table (argv[1]); its printed lines, with
    // the test failing where it fails.
    std::string python(const std::string &script, const std::vector<std::string> &more = {})
    {
        const std::string head = "import csv, math, statistics, sys\n"
                                 "rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))\n";
        const std::string text = head + script;
        EXPECT_TRUE(write_file(dir / "check.py", std::vector<uint8_t>(text.begin(), text.end())));
        std::vector<std::string> args = {dir / "check.py", dir / "changes.csv"};
        args.insert(args.end(), more.begin(), more.end());
        const run_result r = run("/usr/bin/python3", args);
        std::cout << r.out;
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
};

std::string numbered(const char *prefix, int v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%04d", prefix, v);
    return buf;
}

// Steady ears: the baseline and a visit a month later, one emission, noise
// of its own each, at 512 points in octave bands and at 4096 in third
// octaves; every band meets the criteria given (0, 0), so that each can be
// flagged either way.
TEST_F(ChangeDecisions, SteadyEarsAreFlaggedAsOftenAsAlphaSays)
{
    std::vector<visit_file> files;
    for (int e = 0; e < 150; e++) {
        const bool third = e % 2 == 1;
        const uint32_t seed = static_cast<uint32_t>(1000 + e);
        const std::string subject = numbered("S", e);
        for (int v = 0; v < 2; v++)
            files.push_back({subject + (v == 0 ? "/v1.tok" : "/v2.tok"), subject, 'L',
                             v == 0 ? "2026-01-05" : "2026-02-05", seed, v, third ? 0.3 : 0.1, third ? 4096 : 512});
    }
    write(files);
    // One list per band table: octave, then third octaves (-c).
    std::ofstream octave(dir / "list"), thirds(dir / "list_c");
    for (const visit_file &v : files)
        (v.npts == 512 ? octave : thirds) << v.path << '\n';
    octave.close();
    thirds.close();
    std::vector<std::string> args = {
        "--retest-sd=0",     "--shift=0", "--criteria=0,0",     "--changes=changes.csv", "--jobs=4",
        "--files-from=list", "-c",        "--files-from=list_c"};
    const pid_t pid = spawn(TARVEX_BIN, args, dir.path, dir / "out", dir / "err");
    ASSERT_EQ(wait_for(pid), 0) << read_file(dir / "err");
    python(R"PY(
visits = [r for r in rows if r['visit'] == '2']
can = [r for r in visits if r['baseline_met'] == 'yes' or r['met'] == 'yes']
flagged = [r for r in can if r['flag'] in ('drop', 'lost', 'rise')]
share = len(flagged) / len(can)
by = {f: sum(1 for r in flagged if r['flag'] == f) for f in ('drop', 'lost', 'rise')}
sn = [float(r['sn_db']) for r in visits if r['sn_db']]
print(f'steady ears: {len(flagged)} of {len(can)} bands flagged ({share:.3f}; {by}); S/N {min(sn):.1f} to {max(sn):.1f} dB')
assert len(can) >= 700, len(can)
assert 0.025 <= share <= 0.085, share
# Both ways: a drop as often as a rise, within the binomial's spread.
assert abs(by['drop'] + by['lost'] - by['rise']) < 4 * math.sqrt(len(flagged)), by
)PY");
}

// A fall of the emission by 6 dB at a baseline S/N of at least 10 dB: the
// defaults (a shift of 3 dB, alpha 0.05, a retest SD of 1 dB) flag it.
TEST_F(ChangeDecisions, ATrueFallOfSixDecibelsIsFlagged)
{
    std::vector<visit_file> files;
    const double fall = std::pow(10.0, -6.0 / 20);
    for (int e = 0; e < 100; e++) {
        const uint32_t seed = static_cast<uint32_t>(2000 + e);
        const std::string subject = numbered("F", e);
        files.push_back({subject + "/v1.tok", subject, 'R', "2026-01-05", seed, 0, 0.2});
        files.push_back({subject + "/v2.tok", subject, 'R', "2026-02-05", seed, 1, 0.2 * fall});
    }
    write(files);
    changes({});
    python(R"PY(
base = {(r['subject'], r['band']): r for r in rows if r['visit'] == '1'}
falls = [r for r in rows if r['visit'] == '2' and float(base[(r['subject'], r['band'])]['sn_db']) >= 10]
flagged = [r for r in falls if r['flag'] in ('drop', 'lost')]
share = len(flagged) / len(falls)
change = [float(r['change_db']) for r in falls]
limit = [float(r['change_limit_db']) for r in falls]
print(f'a fall of 6 dB: {len(flagged)} of {len(falls)} bands flagged ({share:.3f}); change {min(change):.2f} to '
      f'{max(change):.2f} dB, limit {min(limit):.2f} to {max(limit):.2f} dB')
assert len(falls) >= 400, len(falls)
assert share >= 0.95, share
)PY");
}

// A refit spread of 1.5 dB: each recording's emission scaled by a gain of
// its own, normal in dB. 30 ears have a same-day retest at their baseline;
// 400 more are steady over two visits. The retest SD found from the 30
// pairs is the spread's, in the bands of S/N above 15 dB; the steady ears
// judged with it are flagged near alpha.
TEST_F(ChangeDecisions, TheStudysOwnRetestsGiveTheRetestSd)
{
    normal_draws g{20260105};
    auto gain = [&] { return std::pow(10.0, 1.5 * g.gauss() / 20); };
    std::vector<visit_file> files;
    for (int e = 0; e < 430; e++) {
        const uint32_t seed = static_cast<uint32_t>(3000 + e);
        const std::string subject = numbered("R", e);
        files.push_back({subject + "/v1.tok", subject, 'L', "2026-01-05", seed, 0, 0.2 * gain()});
        if (e < 30)
            files.push_back({subject + "/v1-retest.tok", subject, 'L', "2026-01-05", seed, 1, 0.2 * gain()});
        files.push_back({subject + "/v2.tok", subject, 'L', "2026-02-05", seed, 2, 0.2 * gain()});
    }
    write(files);
    const std::string err = changes({"--retest-sd=study"});
    EXPECT_EQ(err, ""); // 30 pairs in every band: no band judged with the default
    python(R"PY(
base = {(r['subject'], r['band']): r for r in rows if r['visit'] == '1' and r['change_db'] == '0'}
sd = {}
for r in rows:
    sd.setdefault(r['band'], set()).add(r['retest_sd_db'])
assert all(len(v) == 1 for v in sd.values()), sd
sn = {b: statistics.fmean(float(r['sn_db']) for k, r in base.items() if k[1] == b) for b in sd}
print('retest SD found: ' + ', '.join(f'{b} {float(next(iter(v))):.2f} dB (S/N {sn[b]:.1f} dB)' for b, v in sd.items()))
for b, v in sd.items():
    if sn[b] > 15:
        found = float(next(iter(v)))
        assert abs(found - 1.5) <= 0.3 * 1.5, (b, found)
steady = [r for r in rows if r['visit'] == '2' and (r['baseline_met'] == 'yes' or r['met'] == 'yes')]
flagged = [r for r in steady if r['flag'] in ('drop', 'lost', 'rise')]
share = len(flagged) / len(steady)
print(f'steady ears with the spread: {len(flagged)} of {len(steady)} bands flagged ({share:.3f})')
assert 0.015 <= share <= 0.085, share
)PY");
    // Too few retests: said, and the default used.
    std::vector<visit_file> few(files.begin(), files.begin() + 12);
    fs::remove_all(dir / "R0000");
    write(few);
    const std::string too_few = changes({"--retest-sd=study"});
    EXPECT_EQ(too_few, "tarvex: --retest-sd=study: fewer than 10 same-day pairs in the octave bands ALL 0.50 1.00 "
                       "2.00 4.00 (4, 4, 4, 4, 4); they are judged with the default 1 dB\n");
    python(R"PY(
assert all(r['retest_sd_db'] in ('1', '') for r in rows), set(r['retest_sd_db'] for r in rows)
)PY");
}

// Steady ears whose band sits at the REP criterion: the criterion set
// between a band's REP at the baseline and at the visit (a band present at
// both, REP 55 to 95 %), where its level moved by less than a decibel. The band met the criteria at the baseline
// and does not now: a rule blind to the change called it lost; judged by
// its limit, it is not flagged. And an ear whose baseline was taken low
// (after a sudden loss) and that recovers rises.
TEST_F(ChangeDecisions, CrossingACriterionOnNoiseIsNoLossAndARecoveryRises)
{
    std::vector<visit_file> files;
    for (int e = 0; e < 20; e++) {
        const uint32_t seed = static_cast<uint32_t>(4000 + e);
        const std::string subject = numbered("C", e);
        files.push_back({subject + "/v1.tok", subject, 'L', "2026-01-05", seed, 0, 0.04, 4096});
        files.push_back({subject + "/v2.tok", subject, 'L', "2026-02-05", seed, 1, 0.04, 4096});
    }
    write(files);
    // The REP of every third-octave band of the steady ears, at both visits.
    changes({"-c"});
    const std::string pick = python(R"PY(
pairs = {}
for r in rows:
    if r['subject'].startswith('C'):
        pairs.setdefault((r['subject'], r['band']), {})[r['visit']] = r
best = None
for (s, b), v in sorted(pairs.items()):
    if b == 'ALL' or '1' not in v or '2' not in v or not v['1']['rep_pct'] or not v['2']['rep_pct']:
        continue
    r1, r2, ch = float(v['1']['rep_pct']), float(v['2']['rep_pct']), float(v['2']['change_db'])
    # A band present at both visits (REP 55 to 95 %), as the trial's were.
    if 55 <= r2 < r1 <= 95 and r1 - r2 > 0.5 and abs(ch) < 1 and (best is None or abs(ch) < best[3]):
        best = (s, b, (r1 + r2) / 2, abs(ch))
assert best, 'no steady band crosses its REP between two visits'
print(f'{best[0]}\t{best[1]}\t{best[2]:.4f}')
)PY");
    // subject TAB band TAB the criterion's REP
    const size_t tab1 = pick.find('\t'), tab2 = pick.find('\t', tab1 + 1);
    ASSERT_NE(tab2, std::string::npos) << pick;
    const std::string subject = pick.substr(0, tab1), band = pick.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string criteria = "--criteria=-100," + pick.substr(tab2 + 1, pick.find('\n') - tab2 - 1);
    changes({"-c", criteria});
    python(R"PY(
subject, band = sys.argv[2], sys.argv[3]
r = [r for r in rows if r['subject'] == subject and r['band'] == band and r['visit'] == '2'][0]
print(f"{subject} {band}: REP {r['rep_pct']} % against the criterion, change {r['change_db']} dB, "
      f"limit {r['change_limit_db']} dB, flag {r['flag']!r}")
assert r['baseline_met'] == 'yes' and r['met'] == 'no', r   # what a rule blind to the change called lost
assert r['flag'] == '', r
)PY",
           {subject, band});

    // A baseline taken 12 dB low, then the emission back: every band rose.
    write({{"up/v1.tok", "Upton", 'R', "2026-01-05", 4100, 0, 0.05},
           {"up/v2.tok", "Upton", 'R', "2026-02-05", 4100, 1, 0.2}});
    changes({});
    python(R"PY(
up = [r for r in rows if r['visit'] == '2']
print('a recovery: ' + ', '.join(f"{r['band']} {float(r['change_db']):+.1f} dB {r['flag']}" for r in up))
assert up and all(r['flag'] == 'rise' for r in up), [(r['band'], r['flag']) for r in up]
)PY");
}

} // namespace
