// tarvex --csv: the table against the text report of the same files, bit
// for bit against the report's own figures, its quoting and encoding, the
// rows of odd files, and a real CSV reader.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"
#include "tarvex.h"
#include "tokwrite.h"

namespace {

const std::string examples = EXAMPLES_DIR;

// RFC 4180 read the plain way: records of fields, quotes doubled inside a
// quoted field, line ends inside quotes kept.
using record = std::vector<std::string>;

std::vector<record> parse_csv(const std::string &s)
{
    std::vector<record> recs;
    record rec;
    std::string field;
    bool quoted = false, in_quotes = false;
    for (size_t i = 0; i < s.size(); i++) {
        char c = s[i];
        if (in_quotes) {
            if (c == '"' && i + 1 < s.size() && s[i + 1] == '"') {
                field += '"';
                i++;
            } else if (c == '"') {
                in_quotes = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty() && !quoted) {
            in_quotes = quoted = true;
        } else if (c == ',') {
            rec.push_back(field);
            field.clear();
            quoted = false;
        } else if (c == '\n') {
            rec.push_back(field);
            recs.push_back(rec);
            rec.clear();
            field.clear();
            quoted = false;
        } else {
            field += c;
        }
    }
    EXPECT_TRUE(field.empty() && rec.empty()) << "the table does not end with a line end";
    return recs;
}

// The table as maps from column name to field, one per row after the header.
struct table {
    record header;
    std::vector<std::map<std::string, std::string>> rows;
};

table read_table(const std::string &out)
{
    table t;
    std::vector<record> recs = parse_csv(out);
    if (recs.empty()) {
        ADD_FAILURE() << "no header row";
        return t;
    }
    t.header = recs[0];
    for (size_t r = 1; r < recs.size(); r++) {
        EXPECT_EQ(recs[r].size(), t.header.size()) << "row " << r;
        std::map<std::string, std::string> m;
        for (size_t c = 0; c < t.header.size() && c < recs[r].size(); c++)
            m[t.header[c]] = recs[r][c];
        t.rows.push_back(m);
    }
    return t;
}

const std::vector<std::string> measures = {"rep_pct", "axb_db", "apb_db", "amb_db", "sn_db", "delay_ms", "stim_db"};
const std::vector<std::string> labels = {"REP", "AxB", "A+B", "A-B", "S/N", "delay", "stim"};
const std::vector<std::string> pressures = {"apb_win", "apb_tot", "amb_win", "amb_tot", "stim_win", "stim_tot"};
const std::vector<std::string> info_columns = {
    "patient",        "comment",       "test_time_s", "accepted", "sets_sweeps", "target_db",      "target_mpa",
    "noise_limit_db", "stability_pct", "stim_mode",   "atten_db", "stim_name",   "noise_limit_mpa"};

// v printed with the report's own format f (one of its fixed formats).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string fmt(const char *f, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}
#pragma GCC diagnostic pop

// A field as the value it holds; empty is NaN.
double num(const std::string &f)
{
    return f.empty() ? std::nan("") : std::strtod(f.c_str(), nullptr);
}

// Every figure of the text report of file with opts, found again in the
// rows of the table: each CSV value printed with the report's format gives
// the report's text.
void expect_same_figures(const std::string &file, const std::vector<std::string> &opts)
{
    std::vector<std::string> a = opts;
    a.push_back(file);
    run_result text = run(TARVEX_BIN, a);
    a.insert(a.begin(), "--csv");
    run_result csv = run(TARVEX_BIN, a);
    ASSERT_EQ(text.status, 0);
    ASSERT_EQ(csv.status, 0);
    ASSERT_EQ(csv.err, "");
    table t = read_table(csv.out);
    std::string ctx = file;
    for (const std::string &o : opts)
        ctx += " " + o;
    SCOPED_TRACE(ctx);

    std::vector<std::string> lines = split_lines(text.out);
    // The header line: ALL and the centres, then the rows in order.
    auto header = std::find_if(lines.begin(), lines.end(), [](auto &l) { return l.rfind("            ALL", 0) == 0; });
    ASSERT_NE(header, lines.end());
    std::istringstream h(header->substr(15));
    std::vector<std::string> centres;
    for (std::string tok; h >> tok;)
        centres.push_back(tok);
    centres.pop_back(); // kHz
    ASSERT_EQ(t.rows.size(), centres.size() + 1);
    EXPECT_EQ(t.rows[0].at("band"), "ALL");
    for (size_t i = 0; i < centres.size(); i++)
        EXPECT_EQ(t.rows[i + 1].at("band"), centres[i]);

    std::map<std::string, std::string> row_line;
    std::vector<std::string> press_lines;
    for (const std::string &l : lines) {
        if (l.find("pressure =") != std::string::npos)
            press_lines.push_back(l);
        else if (l.size() > 8 && l[7] == ':')
            row_line[l.substr(2, 6)] = l;
    }
    bool per_band = std::find(opts.begin(), opts.end(), "-r") != opts.end();
    // An empty level stands for the report's sentinel (-99, AxB -400), or
    // for nan; an empty S/N for the difference of a row whose A+B or A-B is
    // a sentinel.
    auto printed = [&](size_t m, const std::map<std::string, std::string> &row) {
        const std::string &f = row.at(measures[m]);
        if (!f.empty())
            return fmt(" %6.1f", num(f));
        size_t i = static_cast<size_t>(&row - &t.rows[0]);
        auto cell_of = [&](const std::string &label) {
            std::string key = std::string(6 - std::min<size_t>(6, label.size() + 1), ' ') + label + ":";
            return row_line[key].substr(8 + 7 * i, 7);
        };
        const std::string nan = fmt(" %6.1f", std::nan("")), no_level = fmt(" %6.1f", -99);
        std::string cell = cell_of(labels[m]);
        if (measures[m] == "sn_db") {
            std::string apb = cell_of("A+B"), amb = cell_of("A-B");
            EXPECT_TRUE(cell == nan || apb == no_level || amb == no_level)
                << "row " << i << ": an empty S/N where A+B is " << apb << " and A-B " << amb;
        } else {
            bool is_level = m != 0 && m != 5;
            std::string sentinel = fmt(" %6.1f", measures[m] == "axb_db" ? -400 : -99);
            EXPECT_TRUE(cell == nan || (is_level && cell == sentinel))
                << measures[m] << " row " << i << ": an empty field where the report prints " << cell;
        }
        return cell;
    };
    for (size_t m = 0; m < measures.size(); m++) {
        std::string label = labels[m];
        std::string key = std::string(6 - std::min<size_t>(6, label.size() + 1), ' ') + label + ":";
        ASSERT_TRUE(row_line.count(key)) << label;
        std::string want = "  " + key;
        for (const auto &row : t.rows)
            want += printed(m, row);
        want += m == 0 ? "  % " : m == 5 ? "  ms" : per_band ? "  dB SPL" : "  dB Lps";
        EXPECT_EQ(row_line[key], want);
    }
    for (const auto &row : t.rows)
        EXPECT_EQ(row.at("level"), per_band ? "SPL per bin" : "Lps");

    bool with_s = std::find(opts.begin(), opts.end(), "-s") != opts.end();
    ASSERT_EQ(press_lines.size(), with_s ? 6u : 0u);
    for (const auto &row : t.rows) {
        for (size_t k = 0; k < pressures.size(); k++) {
            const std::string &mpa = row.at(pressures[k] + "_mpa"), &db = row.at(pressures[k] + "_db");
            if (!with_s) {
                EXPECT_EQ(mpa + db, "");
                continue;
            }
            std::string want = (k % 2 == 0 ? "1-2" : "tot") + fmt(" pressure = %6.3f mPa (rms)", num(mpa)) +
                               fmt(" = %4.1f dB SPL", num(db));
            EXPECT_EQ(press_lines[k], want);
        }
    }

    bool with_i = std::find(opts.begin(), opts.end(), "-i") != opts.end();
    for (const auto &row : t.rows) {
        EXPECT_EQ(row.at("file"), file);
        if (!with_i) {
            for (const std::string &c : info_columns)
                EXPECT_EQ(row.at(c), "") << c;
            continue;
        }
        const std::vector<std::string> want = {
            "patient name: " + row.at("patient"),
            "ear: " + row.at("ear"),
            "comment: " + row.at("comment"),
            "date: " + row.at("date"),
            "Test Time: " + row.at("test_time_s") + " sec",
            "Accepted: " + row.at("accepted"),
            "Sets x Sweeps: " + row.at("sets_sweeps"),
            fmt("Target Level=%.1f dB   ", num(row.at("target_db"))) + fmt("%.1f mPa", num(row.at("target_mpa"))),
            fmt("Noise:  Limit=%.1fmPa    ", num(row.at("noise_limit_mpa"))) +
                fmt("%.1f dB pSPL", num(row.at("noise_limit_db"))),
            fmt("Stimulus:  Stability=%4.1f%%", num(row.at("stability_pct"))) + "  Mode=" + row.at("stim_mode"),
            fmt("Attenuation=%f dB  Name=", num(row.at("atten_db"))) + row.at("stim_name"),
        };
        ASSERT_GE(lines.size(), want.size());
        for (size_t l = 0; l < want.size(); l++)
            EXPECT_EQ(lines[l], want[l]);
    }
}

TEST(CsvTable, EveryFigureOfTheTextReport)
{
    for (const char *f : {"ear_left_512.tok", "ear_right_4096.tok", "ear_right_512.tok", "ear_left_4096.tok"}) {
        std::string path = examples + "/" + f;
        expect_same_figures(path, {});
        expect_same_figures(path, {"-i", "-s"});
        expect_same_figures(path, {"-c", "-r", "-s"});
        expect_same_figures(path, {"-k", "-i"});
        expect_same_figures(path, {"-a", "-r"});
    }
}

// The recording the driver loads from path.
recording loaded(const std::string &path)
{
    recording rec;
    std::vector<uint8_t> bytes;
    const load_result r = load(path, bytes, rec);
    EXPECT_TRUE(r.loaded()) << r.line;
    return rec;
}

// A second measure of the same recording gives the same rows, bit for bit,
// also in another workspace: nothing of one measure stays in the workspace
// for the next.
TEST(CsvTable, MeasuringAgainGivesTheSameBits)
{
    const recording rec = loaded(examples + "/ear_left_512.tok");
    auto ws1 = std::make_unique<workspace>(), ws2 = std::make_unique<workspace>();
    const options opt;
    report_rows first = measure(rec, opt, *ws1);
    report_rows second = measure(rec, opt, *ws2);
    report_rows third = measure(rec, opt, *ws1);
    for (int i = 0; i < first.tab->n; i++) {
        for (const report_rows *other : {&second, &third}) {
            EXPECT_EQ(std::bit_cast<uint32_t>(first.stim[i]), std::bit_cast<uint32_t>(other->stim[i])) << i;
            EXPECT_EQ(std::bit_cast<uint32_t>(first.sn[i]), std::bit_cast<uint32_t>(other->sn[i])) << i;
            EXPECT_EQ(std::bit_cast<uint32_t>(first.dly[i]), std::bit_cast<uint32_t>(other->dly[i])) << i;
        }
    }
}

// Each value read back as a float has the bits of the figure the report
// formats: the report's own arrays, computed here in this process.
TEST(CsvTable, ValuesAreTheReportsOwnBits)
{
    for (const char *opt : {"-s", "-c"}) {
        for (const char *f : {"ear_left_512.tok", "ear_right_4096.tok"}) {
            std::string path = examples + "/" + f;
            run_result csv = run(TARVEX_BIN, {"--csv", opt, path});
            ASSERT_EQ(csv.status, 0);
            table t = read_table(csv.out);

            options o;
            option(o, opt);
            auto ws = std::make_unique<workspace>();
            const report_rows rows = measure(loaded(path), o, *ws);

            ASSERT_EQ(t.rows.size(), static_cast<size_t>(rows.tab->n));
            const float *arrays[] = {rows.rep, rows.axb, rows.apb, rows.amb, rows.sn, rows.dly, rows.stim};
            for (size_t i = 0; i < t.rows.size(); i++) {
                for (size_t m = 0; m < measures.size(); m++) {
                    const std::string &field = t.rows[i].at(measures[m]);
                    float want = arrays[m][i];
                    // A sentinel level, and S/N formed from one, is an empty
                    // field.
                    const float sentinel = m == 1 ? -400.0f : -99.0f;
                    bool empty = (m >= 1 && m <= 3 && want == sentinel) || (m == 6 && want == sentinel) ||
                                 (m == 4 && (rows.apb[i] == -99.0f || rows.amb[i] == -99.0f));
                    if (std::isnan(want) || empty) {
                        EXPECT_EQ(field, "") << measures[m] << " row " << i;
                        continue;
                    }
                    float got = std::strtof(field.c_str(), nullptr);
                    EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want))
                        << f << " " << measures[m] << " row " << i << ": " << field;
                    // The shortest such text: the float's, not that of the
                    // float widened to double.
                    char buf[32];
                    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, want);
                    EXPECT_EQ(field, std::string(buf, end));
                }
                const std::string &se = t.rows[i].at("apb_se_db");
                if (std::isnan(rows.apb_se[i]))
                    EXPECT_EQ(se, "") << "row " << i;
                else
                    EXPECT_EQ(std::bit_cast<uint32_t>(std::strtof(se.c_str(), nullptr)),
                              std::bit_cast<uint32_t>(rows.apb_se[i]))
                        << f << " apb_se_db row " << i << ": " << se;
                if (rows.has_pressure) {
                    const pressure *ps[] = {&rows.apb_p, &rows.amb_p, &rows.stim_p};
                    const char *names[] = {"apb", "amb", "stim"};
                    for (int k = 0; k < 3; k++) {
                        float want[] = {ps[k]->win_mpa, ps[k]->win_db, ps[k]->tot_mpa, ps[k]->tot_db};
                        const char *cols[] = {"_win_mpa", "_win_db", "_tot_mpa", "_tot_db"};
                        for (int c = 0; c < 4; c++) {
                            float got = std::strtof(t.rows[i].at(std::string(names[k]) + cols[c]).c_str(), nullptr);
                            EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want[c]));
                        }
                    }
                }
            }
        }
    }
}

class Csv : public ::testing::Test {
protected:
    temp_dir dir;
    void put(const std::string &name, const tok_layout &s) { ASSERT_TRUE(write_file(dir / name, tok_bytes(s))); }
    run_result tarvex(const std::vector<std::string> &args) { return run(TARVEX_BIN, args, dir.path); }
};

// Text fields and file names with commas, quotes and line breaks are quoted
// (quotes doubled); bytes that are not UTF-8 are taken as Latin-1; valid
// UTF-8 passes through.
TEST_F(Csv, QuotingAndEncoding)
{
    tok_layout s = teoae_recording(256);
    s.patient_last = "O\"Neil";
    s.patient_first = "J\xf6rg";         // Latin-1 o-umlaut
    s.comment = "first line\nsecond,\r"; // a line feed, a comma, a carriage return
    s.test_date = "2026-12-14";
    s.accepted = "Zo\xc3\xab"; // UTF-8 e-diaeresis
    s.sets_sweeps = "a\"b";
    s.cars[0].name = "click \xe9"; // Latin-1 e-acute in the preloaded car's name
    put("a,b.tok", s);
    run_result r = tarvex({"--csv", "-i", "a,b.tok"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_GE(lines.size(), 2u);
    // The raw bytes of the first row up to the sets-by-sweeps text: the
    // comment's line feed breaks the physical line inside its quotes.
    const std::string raw = "\"a,b.tok\",Left,2026-12-14,256,256,25000,\"O\"\"Neil, J\xc3\xb6rg\","
                            "\"first line\nsecond,\r\",60,Zo\xc3\xab,\"a\"\"b\",";
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1, raw.size()), raw);
    table t = read_table(r.out);
    ASSERT_EQ(t.rows.size(), 5u);
    for (const auto &row : t.rows) {
        EXPECT_EQ(row.at("file"), "a,b.tok");
        EXPECT_EQ(row.at("patient"), "O\"Neil, J\xc3\xb6rg");
        EXPECT_EQ(row.at("comment"), "first line\nsecond,\r");
        EXPECT_EQ(row.at("accepted"), "Zo\xc3\xab");
        EXPECT_EQ(row.at("sets_sweeps"), "a\"b");
        EXPECT_EQ(row.at("stim_name"), "click \xc3\xa9");
    }
}

// Rows without a figure (a band without bins) are empty fields, and so are
// the sentinel levels, S/N formed from one and the A+B level's standard
// error where A+B or A-B is one; the text report keeps printing them.
TEST_F(Csv, NotANumberAndSentinels)
{
    put("short.tok", teoae_recording(128)); // third-octave row 1 has no bins at 128 points
    tok_layout same = teoae_recording(256);
    same.cars[2].samples = same.cars[1].samples;
    put("same.tok", same);
    tok_layout opposite = teoae_recording(256);
    for (size_t i = 0; i < opposite.cars[2].samples.size(); i++)
        opposite.cars[2].samples[i] = static_cast<int16_t>(-opposite.cars[1].samples[i]);
    put("opposite.tok", opposite);

    table t = read_table(tarvex({"--csv", "-c", "short.tok", "same.tok", "opposite.tok"}).out);
    ASSERT_EQ(t.rows.size(), 39u);
    // Every mean over no bins is 0/0; the cross-power level takes its
    // sentinel (an empty field too), and the delay's rows (of the transform
    // of twice the length) have bins.
    for (const char *m : {"rep_pct", "axb_db", "apb_db", "apb_se_db", "amb_db", "sn_db", "stim_db"})
        EXPECT_EQ(t.rows[1].at(m), "") << m;
    EXPECT_FALSE(std::isnan(num(t.rows[1].at("delay_ms"))));
    EXPECT_EQ(t.rows[1].at("lo_khz"), "0.354");
    EXPECT_EQ(t.rows[1].at("hi_khz"), "0.445");
    for (size_t i = 13; i < 26; i++) {
        EXPECT_EQ(t.rows[i].at("file"), "same.tok");
        EXPECT_EQ(t.rows[i].at("amb_db"), "") << i;
        EXPECT_EQ(t.rows[i].at("sn_db"), "") << i;
        // No noise measured, so no error of the level either.
        EXPECT_EQ(t.rows[i].at("apb_se_db"), "") << i;
        EXPECT_EQ(t.rows[i].at("rep_pct"), "100");
        EXPECT_FALSE(std::isnan(num(t.rows[i].at("apb_db")))) << i;
    }
    for (size_t i = 26; i < 39; i++) {
        EXPECT_EQ(t.rows[i].at("axb_db"), "") << i;
        EXPECT_EQ(t.rows[i].at("apb_db"), "") << i;
        EXPECT_EQ(t.rows[i].at("apb_se_db"), "") << i;
        EXPECT_EQ(t.rows[i].at("sn_db"), "") << i;
        EXPECT_FALSE(std::isnan(num(t.rows[i].at("amb_db")))) << i;
    }
    // The text report of the same files prints the sentinels.
    std::string text = tarvex({"-c", "same.tok", "opposite.tok"}).out;
    EXPECT_NE(text.find("  A-B:  -99.0  -99.0"), std::string::npos) << text;
    EXPECT_NE(text.find("  AxB: -400.0 -400.0"), std::string::npos) << text;
}

// Options act on the files after them: one run may mix band tables, level
// bases and the -i and -s columns. --csv holds for the whole run wherever it
// stands.
TEST_F(Csv, OptionsPerFileAndCsvAnywhere)
{
    put("f.tok", teoae_recording(256));
    run_result r = tarvex({"--csv", "f.tok", "-k", "-i", "f.tok", "-c", "-r", "-s", "f.tok"});
    ASSERT_EQ(r.status, 0);
    table t = read_table(r.out);
    ASSERT_EQ(t.rows.size(), 5u + 6u + 13u);
    for (size_t i = 0; i < t.rows.size(); i++) {
        const auto &row = t.rows[i];
        std::string want_table = i < 5 ? "octave" : i < 11 ? "1-kHz" : "third-octave";
        EXPECT_EQ(row.at("table"), want_table) << i;
        EXPECT_EQ(row.at("level"), i < 11 ? "Lps" : "SPL per bin") << i;
        EXPECT_EQ(row.at("patient").empty(), i < 5) << i;
        EXPECT_EQ(row.at("apb_win_mpa").empty(), i < 11) << i;
        EXPECT_EQ(row.at("band") == "ALL", i == 0 || i == 5 || i == 11) << i;
    }
    EXPECT_EQ(t.rows[6].at("band"), "1.00");
    EXPECT_EQ(t.rows[6].at("lo_khz"), "0.488");
    EXPECT_EQ(t.rows[6].at("hi_khz"), "1.465");

    std::string first = tarvex({"--csv", "f.tok", "-c", "f.tok"}).out;
    EXPECT_EQ(tarvex({"f.tok", "--csv", "-c", "f.tok"}).out, first);
    EXPECT_EQ(tarvex({"f.tok", "-c", "f.tok", "--csv"}).out, first);
    // After "--" it is a file name like any other.
    run_result after = tarvex({"f.tok", "--", "--csv"});
    EXPECT_EQ(after.status, 2);
    EXPECT_EQ(after.err, "can't open --csv.tok\ntarvex: 1 of 2 files not analysed\n");
    EXPECT_EQ(after.out.rfind("\nData file: f.tok\n", 0), 0u);
}

// Missing and refused files keep their lines on standard error and add no
// rows, and the run ends with their count and status 2; the header row comes
// first even when no file is analysed, and the files after a refused one
// give their rows.
TEST_F(Csv, RefusedFilesAddNoRows)
{
    struct refused_case {
        const char *name; // not put when npts is 0 and ntok 0: a missing file
        int16_t ntok, npts;
        const char *line;
    };
    const refused_case cases[] = {
        {"gone", 0, 0, "can't open gone.tok"},
        {"two", 2, 256, "can't analyse two.tok: fewer than 3 cars"},
        {"single", 3, 1, "can't analyse single.tok: too few points"},
        {"none", 3, 0, "can't analyse none.tok: too few points"},
    };
    put("good.tok", teoae_recording(256));
    run_result alone = tarvex({"--csv", "gone"});
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(alone.err, "can't open gone.tok\ntarvex: 1 of 1 files not analysed\n");
    ASSERT_EQ(split_lines(alone.out).size(), 1u);
    EXPECT_EQ(alone.out.rfind("file,ear,date,npts,nfft,rate_hz,patient,", 0), 0u);
    const std::string header = alone.out;
    const std::string one = tarvex({"--csv", "good"}).out.substr(header.size());

    std::vector<std::string> all = {"--csv", "good"};
    std::string lines;
    for (const refused_case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ntok != 0) {
            tok_layout l = teoae_recording(256);
            l.ntok = c.ntok;
            l.npts = c.npts;
            put(std::string(c.name) + ".tok", l);
        }
        run_result r = tarvex({"--csv", "good", c.name, "good"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string(c.line) + "\ntarvex: 1 of 3 files not analysed\n");
        EXPECT_EQ(r.out, header + one + one);
        all.push_back(c.name);
        lines += std::string(c.line) + "\n";
    }
    // All of them in one run, between two good files.
    all.push_back("good");
    run_result r = tarvex(all);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, lines + "tarvex: 4 of 6 files not analysed\n");
    EXPECT_EQ(r.out, header + one + one);
}

// Python's csv module, reading the file as UTF-8 strictly, finds one row per
// file and band, every numeric column a number (or empty: NaN).
TEST_F(Csv, ReadByPythonsCsvModule)
{
    tok_layout s = teoae_recording(256);
    s.patient_last = "M\xfcller \"H\"";
    s.comment = "two\nlines";
    put("x.tok", s);
    put("y,z.tok", teoae_recording(128));
    // A recording without a name (blank first name): its patient is empty,
    // not ", ".
    tok_layout anon = teoae_recording(128);
    anon.patient_last = "";
    anon.patient_first = "   ";
    put("anon.tok", anon);
    run_result r = tarvex({"--csv", "-i", "-s", "x.tok", "-c", "y,z.tok", "anon.tok"});
    ASSERT_EQ(r.status, 0);
    ASSERT_TRUE(write_file(dir / "t.csv", std::vector<uint8_t>(r.out.begin(), r.out.end())));
    const std::string script = R"PY(
import csv, math, sys
text = ['file', 'ear', 'date', 'patient', 'comment', 'accepted', 'sets_sweeps', 'stim_name', 'table', 'band', 'level']
with open(sys.argv[1], encoding='utf-8', errors='strict', newline='') as f:
    rows = list(csv.DictReader(f))
per_file = {}
for row in rows:
    per_file.setdefault(row['file'], []).append(row['band'])
    for k, v in row.items():
        if k not in text and v != '':
            float(v)
assert [len(v) for v in per_file.values()] == [5, 13, 13], per_file
assert rows[0]['patient'] == 'M\u00fcller "H", Jane', rows[0]['patient']
assert rows[5]['patient'] == 'Doe, Jane', rows[5]['patient']
assert [r['patient'] for r in rows if r['file'] == 'anon.tok'] == [''] * 13
assert rows[0]['comment'] == 'two\nlines'
assert math.isinf(float(rows[0]['stim_win_db']))
assert rows[5]['file'] == 'y,z.tok' and rows[5]['band'] == 'ALL'
assert rows[6]['rep_pct'] == ''
print(len(rows))
)PY";
    ASSERT_TRUE(write_file(dir / "read.py", std::vector<uint8_t>(script.begin(), script.end())));
    run_result py = run("/usr/bin/python3", {dir / "read.py", dir / "t.csv"});
    EXPECT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(py.out, "31\n") << py.err;
}

// Every row carries the record's points, its transform length (the points
// rounded up to a power of two) and its sample rate, right after the date:
// the levels are normalised by the last two.
TEST_F(Csv, RecordColumns)
{
    struct record_case {
        int npts;
        int16_t rate_mant, rate_exp;
        const char *npts_text, *nfft_text, *rate_text;
    };
    const record_case cases[] = {
        {512, 8, 3, "512", "512", "8000"},      {4096, 8, 3, "4096", "4096", "8000"},
        {512, 25, 3, "512", "512", "25000"},    {4096, 25, 3, "4096", "4096", "25000"},
        {512, 40, 3, "512", "512", "40000"},    {4096, 40, 3, "4096", "4096", "40000"},
        {3000, 25, 3, "3000", "4096", "25000"}, // 2048 < 3000 <= 4096
        {300, 4, 4, "300", "512", "40000"},     // 4 * 10^4 Hz
    };
    std::vector<std::string> args = {"--csv", "-c"};
    for (const record_case &c : cases) {
        teoae_params p;
        p.npts = c.npts;
        p.rate_mant = c.rate_mant;
        p.rate_exp = c.rate_exp;
        std::string name = std::to_string(c.npts) + "_" + c.rate_text + ".tok";
        put(name, teoae_recording(p));
        args.push_back(name);
    }
    run_result r = tarvex(args);
    ASSERT_EQ(r.status, 0) << r.err;
    table t = read_table(r.out);
    ASSERT_GE(t.header.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(t.header.begin(), t.header.begin() + 6),
              (std::vector<std::string>{"file", "ear", "date", "npts", "nfft", "rate_hz"}));
    ASSERT_EQ(t.rows.size(), 13 * std::size(cases));
    for (size_t i = 0; i < t.rows.size(); i++) {
        const record_case &c = cases[i / 13];
        const auto &row = t.rows[i];
        EXPECT_EQ(row.at("npts"), c.npts_text) << row.at("file") << " row " << i;
        EXPECT_EQ(row.at("nfft"), c.nfft_text) << row.at("file") << " row " << i;
        EXPECT_EQ(row.at("rate_hz"), c.rate_text) << row.at("file") << " row " << i;
    }
}

// The standard error of each A+B level stands right after it. A record of
// 512 points at 25 kHz has no zeros after it: its octave bands are 255
// (ALL), 7, 15, 29 and 58 independent bins (bins 1-255, 7-13, 14-28,
// 29-57, 58-115), and with u = 10^(-S/N / 10), the A-B power over the
// A+B power, the error is 10 / ln 10 * sqrt(u (2 - u) / bins) dB (S/N
// above 0 dB; below, as for S/N 0 dB, 10 / ln 10 / sqrt(bins)).
TEST_F(Csv, StandardErrorOfTheLevel)
{
    run_result r = run(TARVEX_BIN, {"--csv", examples + "/ear_left_512.tok", examples + "/ear_right_512.tok"});
    ASSERT_EQ(r.status, 0) << r.err;
    table t = read_table(r.out);
    const auto apb = std::find(t.header.begin(), t.header.end(), "apb_db");
    ASSERT_NE(apb, t.header.end());
    ASSERT_NE(apb + 1, t.header.end());
    EXPECT_EQ(*(apb + 1), "apb_se_db");
    ASSERT_EQ(t.rows.size(), 10u);
    const int bins[] = {255, 7, 15, 29, 58};
    for (size_t i = 0; i < t.rows.size(); i++) {
        const double sn = num(t.rows[i].at("sn_db")), u = std::min(1.0, std::pow(10.0, -sn / 10));
        const double want = 10 / std::log(10.0) * std::sqrt(u * (2 - u) / bins[i % 5]);
        EXPECT_NEAR(num(t.rows[i].at("apb_se_db")), want, 1e-5 * want) << "row " << i << ", S/N " << sn;
    }
}

// Responses of a constant alternating sign (the Nyquist frequency only, 4
// kHz at 8 kHz) have no power in any bin from 1 to n/2 - 1: the whole
// spectrum and every third-octave band below 3.564 kHz get the sentinels,
// empty fields here; the 4.00-kHz band holds bin n/2; the 5.04-kHz band
// lies above it and has no bins (nan, empty). Python's csv module reads it.
TEST_F(Csv, BandsWithoutPowerAreEmptyFields)
{
    teoae_params p;
    p.npts = 512;
    p.rate_mant = 8;
    tok_layout s = teoae_recording(p);
    for (size_t i = 0; i < 512; i++) {
        s.cars[1].samples[i] = static_cast<int16_t>(i % 2 == 0 ? 1000 : -1000);
        s.cars[2].samples[i] = static_cast<int16_t>(i % 2 == 0 ? 500 : -500);
    }
    put("nyquist.tok", s);
    run_result r = tarvex({"--csv", "-c", "nyquist.tok"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(write_file(dir / "t.csv", std::vector<uint8_t>(r.out.begin(), r.out.end())));
    // The 4.00-kHz band (3.564 .. 4.49 kHz, T = 64 ms) is bins 228 .. 256,
    // 29 bins, of which only bin 256 has power: |X| is n times the sample,
    // 1.5 mPa for A+B (1000 + 500 units of 0.001 mPa) and 0.5 mPa for A-B,
    // and A times B is 0.5 mPa^2: S/N = 20 log10(3) and A+B - AxB =
    // 10 log10(0.5 * 1.5^2 / (2 * 0.5)) = 10 log10(1.125).
    // A+B per hertz: 10 log10(0.5 * (1.5 * 512)^2 / 29) - 20 log10(0.02 * 512)
    // - 10 log10(8000 / 512).
    const std::string script = R"PY(
import csv, math, sys
with open(sys.argv[1], encoding='utf-8', newline='') as f:
    rows = list(csv.DictReader(f))
assert len(rows) == 13, len(rows)
assert [r['band'] for r in rows[11:]] == ['4.00', '5.04'], [r['band'] for r in rows]
for r in rows[:11]:
    assert r['rep_pct'] == r['axb_db'] == r['apb_db'] == r['amb_db'] == r['sn_db'] == '', r
    float(r['delay_ms']); float(r['stim_db'])
for k in ('rep_pct', 'axb_db', 'apb_db', 'amb_db', 'sn_db', 'delay_ms'):
    assert rows[12][k] == '', (k, rows[12])
b = rows[11]
apb = 10 * math.log10(0.5 * (1.5 * 512) ** 2 / 29) - 20 * math.log10(0.02 * 512) - 10 * math.log10(8000 / 512)
assert abs(float(b['apb_db']) - apb) < 1e-4, (b['apb_db'], apb)
assert abs(float(b['sn_db']) - 20 * math.log10(3)) < 1e-4, b['sn_db']
assert abs(float(b['apb_db']) - float(b['axb_db']) - 10 * math.log10(1.125)) < 1e-4, b
assert float(b['rep_pct']) == 100, b['rep_pct']
print('ok')
)PY";
    ASSERT_TRUE(write_file(dir / "read.py", std::vector<uint8_t>(script.begin(), script.end())));
    run_result py = run("/usr/bin/python3", {dir / "read.py", dir / "t.csv"});
    EXPECT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(py.out, "ok\n") << py.err;
    // The text report prints the sentinels.
    std::string text = tarvex({"-c", "nyquist.tok"}).out;
    EXPECT_NE(text.find("  A+B:  -99.0  -99.0"), std::string::npos) << text;
    EXPECT_NE(text.find("  AxB: -400.0 -400.0"), std::string::npos) << text;
}

} // namespace
