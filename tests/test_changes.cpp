// The table of changes through the built program (--changes, with
// --subject, --date-format, --criteria, --shift): a monitoring study of
// several subjects, both ears, visits given out of date order, one ear
// losing emission, a retest on the baseline's day, an anonymised subject,
// an undated and a nameless recording. Every row of the table is derived
// again, independently, from the CSV table's own values by a reader of both
// (Python's csv module).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_folder.h"
#include "run.h"
#include "visits.h"

namespace fs = std::filesystem;

namespace {

const char header[] = "subject,ear,table,nfft,rate_hz,visit,days,file,date,baseline_file,band,apb_db,apb_se_db,"
                      "change_db,change_se_db,retest_sd_db,change_limit_db,sn_db,sn_change_db,rep_pct,met,"
                      "baseline_met,flag\n";

// Derives the table from the CSV table of the same files (argv[1]) and what
// the test knows of each file (argv[3]: its subject and its date in ISO
// form, or null), by the criteria, shift, alpha and retest SD given (the
// change's standard error from the CSV's apb_se_db, its limit the larger of
// the shift and z times it, z by scipy), and compares it with the table
// (argv[2]) field by field. Prints "ok", then each recording's flags
// other than the baseline's, one line per recording: "FILE: FLAG/FLAG/..."
// (a band without one is "-").
const char checker[] = R"PY(
import csv, datetime, json, math, re, struct, sys
from scipy.stats import norm

def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]

def num(t):  # a field as the float the program holds
    return None if t == '' else f32(float(t))

with open(sys.argv[3]) as f:
    known = json.load(f)
SN, REP, SHIFT = known['sn'], known['rep'], known['shift']
ALPHA, RETEST = known.get('alpha', 0.05), known.get('retest', 1.0)
Z = norm.isf(ALPHA / 2)
with open(sys.argv[1], newline='') as f:
    src = list(csv.DictReader(f))
with open(sys.argv[2], newline='') as f:
    rows = list(csv.reader(f))
head = rows[0]
assert all(len(r) == len(head) for r in rows), 'a row of another length'
got = [dict(zip(head, r)) for r in rows[1:]]

files, bands = [], {}
for r in src:
    if r['file'] not in bands:
        files.append(r['file'])
        bands[r['file']] = []
    bands[r['file']].append(r)

def met(r):
    sn, rep = num(r['sn_db']), num(r['rep_pct'])
    if sn is None or rep is None:
        return ''
    return 'yes' if sn >= SN and rep >= REP else 'no'

def day(f):
    return datetime.date.fromisoformat(known['files'][f]['date']).toordinal()

def diff(a, b):
    a, b = num(a), num(b)
    return None if a is None or b is None else f32(a - b)

def same(subject):  # subjects compare without letter case or extra blanks
    return re.sub(r' ,', ',', ' '.join(subject.split())).lower()

series, order, unfollowed = {}, [], []
for f in files:
    k = known['files'][f]
    r0 = bands[f][0]
    if not k['subject']:
        unfollowed.append((f, 'no subject'))
    elif k['date'] is None:
        unfollowed.append((f, 'no date'))
    else:
        key = (same(k['subject']), r0['ear'], r0['table'], r0['nfft'], r0['rate_hz'])
        if key not in series:
            series[key] = []
            order.append(key)
        series[key].append(f)

own = ('ear', 'table', 'nfft', 'rate_hz', 'file', 'date', 'band', 'apb_db', 'apb_se_db', 'sn_db', 'rep_pct')
want = []
for key in order:
    visits = sorted(series[key], key=day)  # stable: one day's files in argument order
    base = visits[0]
    dates = sorted(set(day(f) for f in visits))  # a visit is a date
    for f in visits:
        for b, bb in zip(bands[f], bands[base], strict=True):
            w = {c: b[c] for c in own}
            ch = diff(b['apb_db'], bb['apb_db'])
            m, mb = met(b), met(bb)
            sv, sb, r = num(b['apb_se_db']), num(bb['apb_se_db']), f32(RETEST)
            se = None if sv is None or sb is None else f32(math.sqrt(sv * sv + sb * sb + 2 * r * r))
            limit = None if se is None else f32(max(SHIFT, Z * se))
            fell = ch is not None and limit is not None and ch <= -limit
            rose = ch is not None and limit is not None and ch >= limit
            if day(f) == day(base):
                flag = 'baseline'
            elif mb == 'yes' and (num(b['apb_db']) is None or m == '' or (fell and m != 'yes')):
                flag = 'lost'
            elif mb == 'yes' and fell:
                flag = 'drop'
            elif m == 'yes' and rose:
                flag = 'rise'
            else:
                flag = ''
            w.update(subject=known['files'][base]['subject'], visit=str(dates.index(day(f)) + 1),
                     days=str(day(f) - day(base)), baseline_file=base, change_db=ch, change_se_db=se,
                     retest_sd_db=r, change_limit_db=limit, sn_change_db=diff(b['sn_db'], bb['sn_db']), met=m,
                     baseline_met=mb, flag=flag)
            want.append(w)
for f, why in unfollowed:
    for b in bands[f]:
        w = {c: b[c] for c in own}
        w.update(subject=known['files'][f]['subject'], visit='', days='', baseline_file='', change_db=None,
                 change_se_db=None, retest_sd_db=None, change_limit_db=None, sn_change_db=None, met=met(b),
                 baseline_met='', flag=why)
        want.append(w)

assert len(got) == len(want), (len(got), len(want))
for g, w in zip(got, want):
    for c in head:
        if c in ('change_db', 'sn_change_db', 'change_se_db', 'retest_sd_db', 'change_limit_db'):
            same = g[c] == '' if w[c] is None else num(g[c]) == w[c]
        else:
            same = g[c] == w[c]
        assert same, (g['file'], g['band'], c, g[c], w[c])
print('ok')
flags = {}
for g in got:
    flags.setdefault(g['file'], []).append(g['flag'] or '-')
for f, fl in flags.items():
    if any(x not in ('-', 'baseline') for x in fl):
        print(f + ': ' + '/'.join(fl))
)PY";

class Changes : public program_folder {
protected:
    void make(const visit &v) { put(v.file, visit_bytes(v)); }

    // The CSV table and the table of changes of one run over files with
    // options, the checker's word on them, the run's status and its lines
    // on standard error (err: what the run says of the recordings it does
    // not follow).
    std::string check(const std::vector<std::string> &files, const std::vector<std::string> &options,
                      const std::string &known, const std::string &err)
    {
        std::vector<std::string> args = options;
        args.push_back("--changes=out/changes.csv");
        args.insert(args.end(), files.begin(), files.end());
        run_result r = tarvex(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, err);
        std::vector<std::string> csv_args = {"--csv"};
        csv_args.insert(csv_args.end(), files.begin(), files.end());
        run_result c = tarvex(csv_args);
        EXPECT_EQ(c.status, 0) << c.err;
        put_text("t.csv", c.out);
        put_text("known.json", known);
        put_text("check.py", checker);
        run_result py =
            run("/usr/bin/python3", {dir / "check.py", dir / "t.csv", dir / "out/changes.csv", dir / "known.json"});
        EXPECT_EQ(py.status, 0) << py.err;
        return py.out;
    }
};

// The study: Ames's left ear loses emission over four visits (the same
// noise, the emission 8 dB down at the third and 32 dB down at the
// fourth), her right ear stays (with a retest on the baseline's day and
// one on her third visit's, of other noise); Bell's two ears, his name typed in capitals and padded at
// his second visit; a longer recording of Ames's left ear (a series of its
// own); P07's two visits without a name; Cole's recording without a date.
const visit study_files[] = {
    {"study/ames/v3/L.tok", "Ames", "Ann", 'L', "2026-03-02", 0.08, 11},
    {"study/bell/v1/L.tok", "Bell", "Bo", 'L', "2026-01-07 09:30", 0.2, 21},
    {"study/ames/v1/R.tok", "Ames", "Ann", 'R', "2026-01-05", 0.2, 12},
    {"study/ames/v4/L.tok", "Ames", "Ann", 'L', "2026-04-06", 0.005, 11},
    {"study/P07/v2/L.tok", " ", "", 'L', "2026-02-03", 0.2, 31},
    {"study/ames/v1/L.tok", "Ames", "Ann", 'L', "2026-01-05", 0.2, 11},
    {"study/cole/v1/L.tok", "Cole", "Cy", 'L', "", 0.2, 41},
    {"study/ames/v2/R.tok", "Ames", "Ann", 'R', "2026-02-02", 0.2, 12},
    {"study/ames/v1/R-retest.tok", "Ames", "Ann", 'R', "2026-01-05", 0.2, 13},
    {"study/ames/v4/R.tok", "Ames", "Ann", 'R', "2026-04-06", 0.2, 12},
    {"study/bell/v2/L.tok", "BELL ", "Bo", 'L', "2026-02-04", 0.2, 21},
    {"study/ames/v2/L.tok", "Ames", "Ann", 'L', "2026-02-02", 0.2, 11},
    {"study/ames/v3/R.tok", "Ames", "Ann", 'R', "2026-03-02", 0.2, 12},
    {"study/ames/v3/R-retest.tok", "Ames", "Ann", 'R', "2026-03-02", 0.2, 14},
    {"study/P07/v1/L.tok", " ", "", 'L', "2026-01-06", 0.2, 31},
    {"study/ames/v2/L-long.tok", "Ames", "Ann", 'L', "2026-02-02", 0.2, 11, 1024},
    {"study/bell/v1/R.tok", "Bell", "Bo", 'R', "2026-01-07", 0.2, 22},
};

// What the test knows of each file: its subject by the patient name (or
// by its folder, with --subject) and its date.
std::string known(double sn, double rep, double shift, bool by_folder)
{
    std::string s = "{\"sn\": " + std::to_string(sn) + ", \"rep\": " + std::to_string(rep) +
                    ", \"shift\": " + std::to_string(shift) + ", \"files\": {";
    for (const visit &v : study_files) {
        const std::string path = v.file;
        std::string subject = std::string(v.last) == " " ? "" : std::string(v.last) + ", " + v.first;
        if (by_folder)
            subject = path.substr(6, path.find('/', 6) - 6);
        const std::string date = std::string(v.date).substr(0, 10);
        if (&v != study_files)
            s += ", ";
        s += "\"" + path + "\": {\"subject\": \"" + subject +
             "\", \"date\": " + (date.empty() ? std::string("null") : "\"" + date + "\"") + "}";
    }
    return s + "}}";
}

std::vector<std::string> study_args()
{
    return visit_files(study_files);
}

TEST_F(Changes, EveryRecordingAgainstItsEarsBaseline)
{
    for (const visit &v : study_files)
        make(v);
    const std::vector<std::string> files = study_args();

    // The defaults: S/N 6 dB, REP 70 %, a shift of 3 dB, alpha 0.05 and a
    // retest SD of 1 dB. The ear that lost emission is flagged in every
    // band, first dropped, then lost; the retest of Ames's right ear at her
    // third visit (another seed: its emission's phases differ too) rose by
    // 3.5 dB at 4 kHz, beyond its limit; no other recording is flagged.
    const std::string not_followed = "study/P07/v2/L.tok: no subject/no subject/no subject/no subject/no subject\n"
                                     "study/cole/v1/L.tok: no date/no date/no date/no date/no date\n"
                                     "study/P07/v1/L.tok: no subject/no subject/no subject/no subject/no subject\n";
    const std::string three = "tarvex: 3 recordings not followed (2 without a subject, 1 without a date); the "
                              "table of changes names them\n";
    const std::string one = "tarvex: 1 recording not followed (1 without a date); the table of changes names them\n";
    EXPECT_EQ(check(files, {}, known(6, 70, 3, false), three), "ok\n"
                                                               "study/ames/v3/L.tok: drop/drop/drop/drop/drop\n"
                                                               "study/ames/v4/L.tok: lost/lost/lost/lost/lost\n"
                                                               "study/ames/v3/R-retest.tok: -/-/-/-/rise\n" +
                                                                   not_followed);
    const std::string table = read_file(dir / "out/changes.csv");
    ASSERT_EQ(table.substr(0, sizeof header - 1), header);
    // The series in the order of their first file; the baseline is the
    // earliest visit, the retest of its day visit 1 too; the subject as
    // the baseline gives it; the recordings not followed last, in the
    // order of the arguments.
    std::vector<std::string> order;
    for (const std::string &line : split_lines(table))
        if (line.find(",ALL,") != std::string::npos)
            order.push_back(line.substr(0, line.find(",ALL,")));
    EXPECT_EQ(order,
              (std::vector<std::string>{
                  "\"Ames, Ann\",Left,octave,512,25000,1,0,study/ames/v1/L.tok,2026-01-05,study/ames/v1/L.tok",
                  "\"Ames, Ann\",Left,octave,512,25000,2,28,study/ames/v2/L.tok,2026-02-02,study/ames/v1/L.tok",
                  "\"Ames, Ann\",Left,octave,512,25000,3,56,study/ames/v3/L.tok,2026-03-02,study/ames/v1/L.tok",
                  "\"Ames, Ann\",Left,octave,512,25000,4,91,study/ames/v4/L.tok,2026-04-06,study/ames/v1/L.tok",
                  "\"Bell, Bo\",Left,octave,512,25000,1,0,study/bell/v1/L.tok,2026-01-07 09:30,study/bell/v1/L.tok",
                  "\"Bell, Bo\",Left,octave,512,25000,2,28,study/bell/v2/L.tok,2026-02-04,study/bell/v1/L.tok",
                  "\"Ames, Ann\",Right,octave,512,25000,1,0,study/ames/v1/R.tok,2026-01-05,study/ames/v1/R.tok",
                  "\"Ames, Ann\",Right,octave,512,25000,1,0,study/ames/v1/R-retest.tok,2026-01-05,"
                  "study/ames/v1/R.tok",
                  "\"Ames, Ann\",Right,octave,512,25000,2,28,study/ames/v2/R.tok,2026-02-02,study/ames/v1/R.tok",
                  "\"Ames, Ann\",Right,octave,512,25000,3,56,study/ames/v3/R.tok,2026-03-02,study/ames/v1/R.tok",
                  "\"Ames, Ann\",Right,octave,512,25000,3,56,study/ames/v3/R-retest.tok,2026-03-02,"
                  "study/ames/v1/R.tok",
                  "\"Ames, Ann\",Right,octave,512,25000,4,91,study/ames/v4/R.tok,2026-04-06,study/ames/v1/R.tok",
                  "\"Ames, Ann\",Left,octave,1024,25000,1,0,study/ames/v2/L-long.tok,2026-02-02,"
                  "study/ames/v2/L-long.tok",
                  "\"Bell, Bo\",Right,octave,512,25000,1,0,study/bell/v1/R.tok,2026-01-07,study/bell/v1/R.tok",
                  ",Left,octave,512,25000,,,study/P07/v2/L.tok,2026-02-03,",
                  "\"Cole, Cy\",Left,octave,512,25000,,,study/cole/v1/L.tok,,",
                  ",Left,octave,512,25000,,,study/P07/v1/L.tok,2026-01-06,",
              }));
    // The same noise and emission a month later: no change at all.
    EXPECT_NE(table.find("study/ames/v2/L.tok,2026-02-02,study/ames/v1/L.tok,2.00,"), std::string::npos);
    for (const std::string &line : split_lines(table))
        if (line.find("study/ames/v2/L.tok,") != std::string::npos) {
            const std::vector<std::string> f = [&] {
                std::vector<std::string> out;
                size_t at = 0;
                for (size_t c; (c = line.find(',', at)) != std::string::npos; at = c + 1)
                    out.push_back(line.substr(at, c - at));
                out.push_back(line.substr(at));
                return out;
            }();
            ASSERT_EQ(f.size(), 24u) << line; // the quoted subject holds a comma
            EXPECT_EQ(f[14], "0") << line;    // change_db
            EXPECT_EQ(f[19], "0") << line;    // sn_change_db
        }

    // Another programme's criteria and shift: a shift of 9 dB leaves the
    // 8 dB fall unflagged; criteria that no baseline meets flag nothing.
    EXPECT_EQ(check(files, {"--criteria=6,70", "--shift=9"}, known(6, 70, 9, false), three),
              "ok\nstudy/ames/v4/L.tok: lost/lost/lost/lost/lost\n" + not_followed);
    EXPECT_EQ(check(files, {"--criteria=3,50", "--shift=3"}, known(3, 50, 3, false), three).substr(0, 3), "ok\n");
    EXPECT_EQ(check(files, {"--criteria=200,70"}, known(200, 70, 3, false), three), "ok\n" + not_followed);

    // The anonymised subject found by its folder: with --subject every
    // file's subject is its folder, the name no longer counts.
    const std::string by_folder = check(files, {"--subject=^study/([^/]+)/"}, known(6, 70, 3, true), one);
    EXPECT_EQ(by_folder.substr(0, 3), "ok\n");
    const std::string table2 = read_file(dir / "out/changes.csv");
    EXPECT_NE(table2.find("P07,Left,octave,512,25000,2,28,study/P07/v2/L.tok,2026-02-03,study/P07/v1/L.tok,ALL,"),
              std::string::npos);
    EXPECT_NE(table2.find("ames,Left,octave,512,25000,1,0,study/ames/v1/L.tok,"), std::string::npos);
    // A pattern without a group: the whole match.
    EXPECT_EQ(check(files, {"--subject=(ames|bell|P07|cole)"}, known(6, 70, 3, true), one).substr(0, 3), "ok\n");

    // A pattern that matches no path: said on its own line, and every
    // recording counted as without a subject.
    std::vector<std::string> args = {"--changes=out/none.csv", "--subject=^records/([^/]+)/"};
    args.insert(args.end(), files.begin(), files.end());
    const run_result none = tarvex(args);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.err.substr(none.err.find("tarvex: --subject")),
              "tarvex: --subject '^records/([^/]+)/' matches no file of the run\n"
              "tarvex: 17 recordings not followed (17 without a subject); the table of changes names them\n");
}

// Dates written day first (09.03.2026) and month first (02/09/2026) in one
// archive, beside ISO ones: by ISO alone they are no dates; each format
// given reads its own, in one run, and the visits are ordered by the days
// they name, not by their text. A date that no format reads is counted on
// standard error, its text shown.
TEST_F(Changes, DatesInAnotherForm)
{
    const visit files[] = {
        {"dahl/b.tok", "Dahl", "Di", 'L', "09.03.2026", 0.2, 51},
        {"dahl/c.tok", "Dahl", "Di", 'L', "10.04.2026", 0.2, 51},
        {"dahl/a.tok", "Dahl", "Di", 'L', "02.02.2026", 0.2, 51},
        {"eve/c.tok", "Eve", "Ed", 'R', "03/09/2026", 0.2, 52},
        {"eve/a.tok", "Eve", "Ed", 'R', "2026-01-05", 0.2, 52},
        {"eve/b.tok", "Eve", "Ed", 'R', "02/09/2026", 0.2, 52},
    };
    for (const visit &v : files)
        make(v);
    auto rows = [&](const std::vector<std::string> &options, const std::string &err) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--changes=c.csv", "dahl/b", "dahl/c", "dahl/a", "eve/c", "eve/a", "eve/b"});
        run_result r = tarvex(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, err);
        std::vector<std::string> all;
        for (const std::string &line : split_lines(read_file(dir / "c.csv")))
            if (line.find(",ALL,") != std::string::npos)
                all.push_back(line.substr(0, line.find(",ALL,")) + " " + line.substr(line.rfind(',') + 1));
        return all;
    };
    const std::vector<std::string> dahl = {
        "\"Dahl, Di\",Left,octave,512,25000,1,0,dahl/a.tok,02.02.2026,dahl/a.tok baseline",
        "\"Dahl, Di\",Left,octave,512,25000,2,35,dahl/b.tok,09.03.2026,dahl/a.tok ",
        "\"Dahl, Di\",Left,octave,512,25000,3,67,dahl/c.tok,10.04.2026,dahl/a.tok ",
    };
    std::vector<std::string> both = dahl;
    both.insert(both.end(), {
                                "\"Eve, Ed\",Right,octave,512,25000,1,0,eve/a.tok,2026-01-05,eve/a.tok baseline",
                                "\"Eve, Ed\",Right,octave,512,25000,2,35,eve/b.tok,02/09/2026,eve/a.tok ",
                                "\"Eve, Ed\",Right,octave,512,25000,3,63,eve/c.tok,03/09/2026,eve/a.tok ",
                            });
    EXPECT_EQ(rows({"--date-format=%d.%m.%Y", "--date-format", "%m/%d/%Y"}, ""), both);
    // The month-first dates read by no format given: counted, the ISO one
    // alone in its series.
    std::vector<std::string> part = dahl;
    part.insert(part.end(), {
                                "\"Eve, Ed\",Right,octave,512,25000,1,0,eve/a.tok,2026-01-05,eve/a.tok baseline",
                                "\"Eve, Ed\",Right,octave,512,25000,,,eve/c.tok,03/09/2026, no date",
                                "\"Eve, Ed\",Right,octave,512,25000,,,eve/b.tok,02/09/2026, no date",
                            });
    EXPECT_EQ(rows({"--date-format=%d.%m.%Y"}, "tarvex: 2 recordings not followed (2 with a date that reads by no "
                                               "format, e.g. 03/09/2026); the table of changes names them\n"),
              part);
    EXPECT_EQ(rows({}, "tarvex: 5 recordings not followed (5 with a date that reads by no format, e.g. 09.03.2026); "
                       "the table of changes names them\n")
                  .size(),
              6u);
}

// The other outputs stay as they are with --changes; the table is the same
// whatever the number of jobs.
TEST_F(Changes, OtherOutputsUnchangedAndJobsAlike)
{
    for (const visit &v : study_files)
        make(v);
    const std::vector<std::string> files = study_args();
    auto with = [&](std::vector<std::string> options) {
        options.insert(options.end(), files.begin(), files.end());
        return tarvex(options);
    };
    for (const char *output : {"--csv", "-i"}) {
        run_result plain = with({output});
        run_result changes = with({output, "--changes=c.csv"});
        EXPECT_EQ(plain.status, 0);
        EXPECT_EQ(changes.status, 0);
        EXPECT_EQ(changes.out, plain.out) << output;
        // Only the line of the recordings not followed is added.
        EXPECT_EQ(changes.err, plain.err + "tarvex: 3 recordings not followed (2 without a subject, 1 without a "
                                           "date); the table of changes names them\n")
            << output;
    }
    ASSERT_EQ(with({"--jobs=1", "--changes=one.csv"}).status, 0);
    ASSERT_EQ(with({"--jobs=2", "--changes=two.csv"}).status, 0);
    EXPECT_EQ(read_file(dir / "one.csv"), read_file(dir / "two.csv"));
    EXPECT_GT(read_file(dir / "one.csv").size(), 10000u);
}

// A value the table can't take ends the run before any file, with no
// table; so does a table named like a recording or like the page.
TEST_F(Changes, BadValues)
{
    make(study_files[0]);
    const std::string file = study_files[0].file;
    const std::vector<std::string> cases[] = {
        {"--shift=abc"},
        {"--shift=-1"},
        {"--criteria=6"},
        {"--criteria=6,seventy"},
        {"--subject=("},
        {"--date-format=%H:%M"},
        {"--alpha=0"},
        {"--alpha=0.6"},
        {"--alpha=five"},
        {"--retest-sd=-1"},
        {"--retest-sd=studies"},
        {"--changes=study/ames/v3/L.tok"},
        {"--html=c.csv", "--changes=c.csv"},
        {"--changes=c.csv", "--html=./c.csv"},
    };
    for (const std::vector<std::string> &c : cases) {
        std::vector<std::string> args = c;
        if (c.size() == 1 && c[0].rfind("--changes", 0) != 0)
            args.push_back("--changes=c.csv");
        args.push_back(file);
        run_result r = tarvex(args);
        const std::string &bad = c.back();
        const size_t eq = bad.find('=');
        std::string why;
        if (bad.rfind("--changes=study", 0) == 0)
            why = " (a recording; name the table, e.g. --changes=changes.csv)";
        else if (c.size() == 2)
            why = bad.rfind("--html", 0) == 0 ? " (the table of changes)" : " (the review page)";
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.out, "") << bad;
        EXPECT_EQ(r.err, "tarvex: bad value for " + bad.substr(0, eq) + ": " + bad.substr(eq + 1) + why +
                             "\nTry 'tarvex --help'.\n")
            << bad;
        EXPECT_FALSE(fs::exists(dir / "c.csv")) << bad;
    }
    // An option without its value, or with an empty one, as every long
    // option of a value.
    for (const char *empty : {"--date-format=", "--subject=", "--changes"}) {
        run_result none = tarvex({"--changes=c.csv", file, empty});
        const std::string name = std::string(empty).substr(0, std::string(empty).find('='));
        EXPECT_EQ(none.status, 2);
        EXPECT_EQ(none.err, "tarvex: option " + name + " needs a value\nTry 'tarvex --help'.\n");
        EXPECT_FALSE(fs::exists(dir / "c.csv"));
    }
}

// A table that can't be made ends the run before any file: under a regular
// file (for any user), in a folder it may not write (for a user who is not
// root). Its missing folders are made; no figure replaces it.
TEST_F(Changes, ATableThatCantBeWritten)
{
    make(study_files[0]);
    put_text("notes.txt", "a file\n");
    run_result under_file = tarvex({"--csv", "--changes=notes.txt/c.csv", "study/ames/v3/L"});
    EXPECT_EQ(under_file.status, 1);
    EXPECT_EQ(under_file.out, "");
    EXPECT_EQ(under_file.err, "can't write notes.txt/c.csv: Not a directory\n");

    run_result deep = tarvex({"--changes=a/b/c.csv", "study/ames/v3/L"});
    EXPECT_EQ(deep.status, 0) << deep.err;
    EXPECT_TRUE(fs::exists(dir / "a/b/c.csv"));

    // The figure that would be the table is not written.
    run_result figure = tarvex({"--svg", "--changes=study/ames/v3/L.svg", "study/ames/v3/L"});
    EXPECT_EQ(figure.status, 1);
    EXPECT_EQ(figure.err, "can't write study/ames/v3/L.svg: it would replace the table of changes\n");
    EXPECT_EQ(read_file(dir / "study/ames/v3/L.svg").substr(0, sizeof header - 1), header);

    fs::create_directories(dir / "locked");
    fs::permissions(dir.path, fs::perms(0755));
    fs::permissions(dir / "locked", fs::perms(0555));
    fs::permissions(dir / "study/ames/v3/L.tok", fs::perms(0644));
    for (const char *d : {"study", "study/ames", "study/ames/v3"})
        fs::permissions(dir / d, fs::perms(0755));
    if (std::string why = unprivileged_blocker(dir.path); !why.empty())
        GTEST_SKIP() << why;
    run_result locked = run_unprivileged(TARVEX_BIN, {"--changes=locked/c.csv", "study/ames/v3/L"}, dir.path);
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(locked.out, "");
    EXPECT_EQ(locked.err, "can't write locked/c.csv: Permission denied\n");
    EXPECT_TRUE(fs::is_empty(dir / "locked"));
}

// A stop signal while the table is in hand: neither the table nor the page
// is written, no temporary file is left, and the line names both. The run waits
// on a list from a FIFO, so the signal comes while it is certainly running.
TEST_F(Changes, AStoppedRunNamesTheTableItDidNotWrite)
{
    make(study_files[0]);
    struct sigaction old {};
    if (::sigaction(SIGTERM, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
        GTEST_SKIP() << "SIGTERM is ignored here, so in the program too";
    ASSERT_EQ(::mkfifo((dir / "list").c_str(), 0600), 0);
    fs::create_directories(dir / "review");
    pid_t pid = spawn(TARVEX_BIN, {"--html=review/index.html", "--changes=review/changes.csv", "--files-from=list"},
                      dir.path, dir / "out", dir / "err");
    // The list opens once the temporary files are made.
    const int fd = ::open((dir / "list").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string name = std::string(study_files[0].file) + "\n";
    ASSERT_EQ(::write(fd, name.data(), name.size()), static_cast<ssize_t>(name.size()));
    ::kill(pid, SIGTERM);
    const int status = wait_for(pid);
    ::close(fd);
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(read_file(dir / "err"), "tarvex: stopped; review/index.html, review/changes.csv not written\n");
    EXPECT_TRUE(fs::is_empty(dir / "review"));
}

// The page opens with the run's criteria: its line, its inputs, and the
// count of the recordings meeting them (by which the script marks the rows).
TEST_F(Changes, ThePageOpensWithTheRunsCriteria)
{
    make(study_files[0]);
    auto page = [&](const std::vector<std::string> &options) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--html=p.html", "--outdir=figures", study_files[0].file});
        run_result r = tarvex(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return read_file(dir / "p.html");
    };
    const std::string plain = page({}), strict = page({"--criteria=40,99.5"});
    EXPECT_NE(plain.find("S/N at least 6 dB and REP at least 70 %"), std::string::npos);
    EXPECT_NE(plain.find("id=\"c-sn\" type=\"number\" step=\"any\" value=\"6\""), std::string::npos);
    EXPECT_NE(plain.find("<output id=\"count\" data-count=\"1\">1 of 1 recordings meet them"), std::string::npos);
    EXPECT_NE(strict.find("S/N at least 40 dB and REP at least 99.5 %"), std::string::npos);
    EXPECT_NE(strict.find("id=\"c-sn\" type=\"number\" step=\"any\" value=\"40\""), std::string::npos);
    EXPECT_NE(strict.find("id=\"c-rep\" type=\"number\" step=\"any\" value=\"99.5\""), std::string::npos);
    EXPECT_NE(strict.find("<output id=\"count\" data-count=\"0\">0 of 1 recordings meet them"), std::string::npos);
}

// A last visit that lost some bands and dropped others, a last visit with
// no measurement in any band (a band that met the criteria at the
// baseline and has no S/N or REP now is lost, its change empty) and a
// baseline with no measurement (nothing after it is flagged, its met
// empty): every row derived again from the CSV table.
TEST_F(Changes, LostAndDroppedAtOneVisitAndBandsWithNoMeasurement)
{
    std::string known = "{\"sn\": 20, \"rep\": 70, \"shift\": 3, \"files\": {";
    for (const visit &v : silent_and_mixed_study) {
        make(v);
        if (&v != silent_and_mixed_study)
            known += ", ";
        known += "\"" + std::string(v.file) + "\": {\"subject\": \"" + v.last + ", " + v.first + "\", \"date\": \"" +
                 v.date + "\"}";
    }
    known += "}}";
    EXPECT_EQ(check(visit_files(silent_and_mixed_study), {"--criteria=20,70"}, known, ""),
              "ok\nfox/v2/L.tok: lost/drop/drop/lost/lost\nfox/v2/R.tok: lost/lost/lost/lost/lost\n");
    const std::string table = read_file(dir / "out/changes.csv");
    EXPECT_NE(
        table.find(
            "\"Fox, Fay\",Right,octave,512,25000,2,28,fox/v2/R.tok,2026-02-02,fox/v1/R.tok,ALL,,,,,1,,,,,,yes,lost"),
        std::string::npos);
    EXPECT_NE(table.find("\"Gil, Gus\",Left,octave,512,25000,2,28,gil/v2/L.tok,2026-02-02,gil/v1/L.tok,ALL,"),
              std::string::npos);
}

// A table of changes over a file-size limit (ulimit -S -f, a soft one as
// StagedOutput.FileSizeLimit sets it, in the shell's blocks of 512 bytes)
// that the report fits, the files' long names making the table much the
// larger (each of its rows names the file and its baseline): "File too
// large", status 1, the table it was to replace kept as it was, no
// temporary file, the report whole.
TEST_F(Changes, ATableOverAFileSizeLimit)
{
    std::vector<std::string> files;
    const std::string folder = "visits/" + std::string(150, 'v') + "/";
    for (int i = 10; i <= 24; i++) {
        const std::string file = folder + "L" + std::to_string(i) + ".tok";
        const std::string date = "2026-01-" + std::to_string(i);
        make({file.c_str(), "Fox", "Fay", 'L', date.c_str(), 0.2, 61});
        files.push_back(file);
    }
    std::vector<std::string> args = {"-c", "--changes=c.csv"};
    args.insert(args.end(), files.begin(), files.end());
    const run_result whole = tarvex(args);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const size_t blocks = whole.out.size() / 512 + 1;
    // The table outgrows the limit even where the shell's block is 1024
    // bytes, and the 64 KiB the run writes it in: it fails on its way.
    ASSERT_GT(read_file(dir / "c.csv").size(), std::max<size_t>(blocks * 1024, 64 * 1024));
    put_text("c.csv", "old");
    std::vector<std::string> limited = {"-c", "ulimit -S -f " + std::to_string(blocks) + "; exec \"$0\" \"$@\"",
                                        TARVEX_BIN};
    limited.insert(limited.end(), args.begin(), args.end());
    const run_result r = run("/bin/sh", limited, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "can't write c.csv: File too large\n");
    EXPECT_EQ(r.out, whole.out);
    EXPECT_EQ(read_file(dir / "c.csv"), "old");
    for (const std::string &name : listing(dir.path))
        EXPECT_NE(name.rfind(".tarvex", 0), 0u) << name;
}

} // namespace
