// The whole report of tarvex, checked against an independent computation:
// a direct DFT in double precision of the same samples, band by band, with
// the textbook phase-difference group delay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"
#include "token.h"
#include "tokwrite.h"

namespace {

using cplx = std::complex<double>;

// Bins 0 .. n/2 of the DFT of x (length n), X_k = sum x_t e^{-2 pi i k t / n}.
std::vector<cplx> dft(const std::vector<double> &x)
{
    size_t n = x.size();
    // The cosines and sines are worked out once per angle and reused. idx holds k * t mod n: with
    // n = 8 and k = 3 it runs 0, 3, 6, 1, 4 and so on. Since idx is below n and k is at most n /
    // 2, their sum stays below 2n, so a single subtraction brings it back into the tables.
    std::vector<double> c(n), s(n);
    for (size_t j = 0; j < n; j++) {
        c[j] = std::cos(2 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n));
        s[j] = std::sin(2 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n));
    }
    std::vector<cplx> X(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; k++) {
        double re = 0, im = 0;
        size_t idx = 0;
        for (size_t t = 0; t < n; t++) {
            re += x[t] * c[idx];
            im -= x[t] * s[idx];
            idx += k;
            if (idx >= n)
                idx -= n;
        }
        X[k] = {re, im};
    }
    return X;
}

// One file's three cars as the reference computation needs them: st, r1 and r2 are raw sample
// units, and s_st, s_r1 and s_r2 turn a unit into millipascals. t1 and t2 are sample indices
// bounding the window of the -s lines, t2 exclusive.
struct recording {
    int rate = 0;
    int n = 0; // transform length
    int t1 = 0, t2 = 0;
    float s_st = 0, s_r1 = 0, s_r2 = 0;
    std::vector<int16_t> st, r1, r2; // zero-padded to n
};

recording load(const std::string &path)
{
    token_file *tf = topen(path.c_str());
    EXPECT_NE(tf, nullptr) << path;
    recording r;
    // The sample rate is stored as a decimal mantissa and exponent: mantissa 8 with exponent 3
    // becomes 8 * 10 * 10 * 10 = 8000 Hz. An exponent of zero or less leaves the mantissa as it
    // is.
    int16_t mant = hdr_i16(tf, hdr::rate_mant), ex = hdr_i16(tf, hdr::rate_exp);
    r.rate = mant;
    for (int i = 0; i < ex; i++)
        r.rate *= 10;
    int npts = hit_i16(tf, hit::npts);
    // The transform length is the smallest power of two that holds npts samples: 300 gives 512,
    // while 512 stays 512.
    r.n = 1;
    while (r.n < npts)
        r.n *= 2;
    // The read buffer holds at least 256 samples however short the transform is; the resize at the
    // end of the loop cuts it back to n.
    size_t len = std::max<size_t>(static_cast<size_t>(r.n), 256);
    std::vector<int16_t> *bufs[3] = {&r.st, &r.r1, &r.r2};
    float *scales[3] = {&r.s_st, &r.s_r1, &r.s_r2};
    for (int c = 0; c < 3; c++) {
        bufs[c]->assign(len, 0);
        tread(bufs[c]->data(), c + 1, tf);
        *scales[c] = 1000.0f * car_f32(tf, car::pa_per_unit);
        if (c == 1) {
            r.t1 = car_i16(tf, car::win_start);
            r.t2 = car_i16(tf, car::win_end);
        }
        // Whatever the read left past npts is cleared, so the transform sees the recorded samples
        // followed by zeros.
        for (size_t i = static_cast<size_t>(npts); i < len; i++)
            (*bufs[c])[i] = 0;
        bufs[c]->resize(static_cast<size_t>(r.n));
    }
    tclose(tf);
    return r;
}

// A band layout: band row i lies between edges[i - 1] and edges[i] in kHz, and centres[i - 1] is
// its column heading exactly as printed. There is one more edge than there are bands, so
// edges.size() is also the number of rows once the ALL row is counted.
struct table {
    std::vector<float> edges;
    std::vector<std::string> centres;
};

// The four layouts are matched to the program's options by the tests: octave without a band
// option, khz for -k, wide for -a and third for -c. The edges are floats, so an edge near a
// rounding limit is tested with its single-precision value.
const table octave = {{0.354f, 0.707f, 1.414f, 2.828f, 5.657f}, {"0.50", "1.00", "2.00", "4.00"}};
const table khz = {{0.488f, 1.465f, 2.441f, 3.418f, 4.395f, 5.371f}, {"1.00", "2.00", "3.00", "4.00", "5.00"}};
const table wide = {{0.5f, 2.5f}, {"1.50"}};
const table third = {
    {0.354f, 0.445f, 0.561f, 0.707f, 0.891f, 1.122f, 1.414f, 1.782f, 2.245f, 2.828f, 3.564f, 4.49f, 5.657f},
    {"0.40", "0.50", "0.63", "0.79", "1.00", "1.26", "1.59", "2.00", "2.52", "3.17", "4.00", "5.04"}};

// Bins lo .. hi-1 of a row: the nearest bins to the edges, lower edge
// inclusive, as far as the spectrum (bins first .. n/2) reaches; row 0 is
// everything but DC and half the sample rate.
std::pair<int, int> row_range(const table &tb, int row, int n, int rate, int first = 0)
{
    if (row == 0)
        return {1, n / 2};
    // T is the record length in ms, which is also the number of bins per kHz. For n = 512 at 8000
    // Hz it is 64, so the band 0.707 to 1.414 kHz gives floor(45.75) = 45 and floor(90.996) = 90,
    // that is bins 45 to 89. Neighbouring bands share an edge, so no bin falls in two of them.
    // Both ends are clamped, so a band wholly past the spectrum comes out empty, with lo equal to
    // hi.
    double T = n * 1000.0 / rate;
    auto near = [&](float e) { return std::clamp(static_cast<int>(std::floor(T * e + 0.5)), first, n / 2 + 1); };
    return {near(tb.edges[static_cast<size_t>(row - 1)]), near(tb.edges[static_cast<size_t>(row)])};
}

struct expected_report {
    std::map<std::string, std::vector<double>> rows;
    std::vector<double> pressure; // -s lines in order: p, L, p, L, ...
};

// Level in dB re 20 uPa of the averaged response whose mean bin power is pw
// (for a sum waveform pw / 4), per hertz unless per_bin.
double level(double pw_avg, int n, int rate, bool per_bin)
{
    // A sine of amplitude A centred on a bin has |X| = A n / 2, so 2 |X|^2 / n^2 is its mean
    // square; dividing by 0.02 mPa squared gives dB SPL. The per-hertz form takes off the bin
    // width in dB: 8000 Hz over 256 points is 31.25 Hz, or 14.9 dB.
    double db = 10 * std::log10(2 * pw_avg) - 20 * std::log10(0.02 * n);
    return per_bin ? db : db - 10 * std::log10(static_cast<double>(rate) / n);
}

void pressure(const std::vector<double> &x, int lo, int hi, expected_report &e)
{
    double s1 = 0, s2 = 0;
    int m = hi - lo;
    for (int i = lo; i < hi; i++) {
        // Halving turns the sum waveform A + B into the average response, and A - B into half the
        // difference. Window positions outside the waveform count as zero samples but still count
        // in m, so the divisor is always the full window length.
        double v = (i >= 0 && i < static_cast<int>(x.size())) ? x[static_cast<size_t>(i)] / 2 : 0.0;
        s1 += v;
        s2 += v * v;
    }
    // This is the rms about the mean, so a constant offset adds nothing. A constant waveform gives
    // 0 and a level of minus infinity, which check() looks for as text.
    double rms = std::sqrt(s2 / m - (s1 / m) * (s1 / m));
    e.pressure.push_back(rms);
    e.pressure.push_back(20 * std::log10(rms / 0.02));
}

expected_report reference(const recording &r, const table &tb, bool per_bin, bool with_s)
{
    const int n = r.n;
    const size_t N = tb.edges.size();
    std::vector<double> a(static_cast<size_t>(n)), b(static_cast<size_t>(n)), sum(static_cast<size_t>(n)),
        dif(static_cast<size_t>(n)), stim(static_cast<size_t>(n), 0.0);
    for (size_t i = 0; i < static_cast<size_t>(n); i++) {
        a[i] = static_cast<double>(r.s_r1 * r.r1[i]);
        b[i] = static_cast<double>(r.s_r2 * r.r2[i]);
        sum[i] = a[i] + b[i];
        dif[i] = a[i] - b[i];
        // The stimulus occupies only the first 128 samples, stored with an offset of 128. It is
        // doubled here because sum_level and pressure() treat each waveform as a sum of two
        // responses and halve it again.
        if (i < 128)
            stim[i] = 2.0 * r.s_st * static_cast<int16_t>(r.st[i] - 128);
    }
    auto A = dft(a), B = dft(b), S = dft(sum), D = dft(dif), T = dft(stim);
    // Padding to 2n points halves the bin spacing. A pulse at sample t then turns the phase by t /
    // 2n of a turn per bin, which is below one half for each t < n, so its delay is not folded to
    // a negative one. At 8000 Hz with n = 256, sample 128 gives a quarter turn of a 64 ms record:
    // 16 ms.
    std::vector<double> pad(sum);
    pad.resize(2 * static_cast<size_t>(n), 0.0);
    auto G = dft(pad);
    G.front() = G.back() = 0; // DC and half the sample rate take no part

    expected_report e;
    auto &rep = e.rows["REP"], &axb = e.rows["AxB"], &apb = e.rows["A+B"], &amb = e.rows["A-B"];
    auto &sn = e.rows["S/N"], &dly = e.rows["delay"], &stl = e.rows["stim"];
    for (int row = 0; row < static_cast<int>(N); row++) {
        auto [lo, hi] = row_range(tb, row, n, r.rate);
        double paa = 0, pbb = 0, pab = 0, ps = 0, pd = 0, pt = 0;
        for (int k = lo; k < hi; k++) {
            paa += std::norm(A[static_cast<size_t>(k)]);
            pbb += std::norm(B[static_cast<size_t>(k)]);
            pab += (A[static_cast<size_t>(k)] * std::conj(B[static_cast<size_t>(k)])).real();
            ps += std::norm(S[static_cast<size_t>(k)]);
            pd += std::norm(D[static_cast<size_t>(k)]);
            pt += std::norm(T[static_cast<size_t>(k)]);
        }
        // Means over the row's bins: 0/0 for a row without bins, which is
        // no power level at all (not the -99 of a row whose power is zero).
        double cnt = hi - lo;
        auto sum_level = [&](double pw) {
            // The division by 4 undoes the doubling of amplitude in a sum. For an empty row the
            // mean is NaN, the comparison with 0 is false, and NaN passes through level() to the
            // result.
            double mean = pw / cnt;
            return mean <= 0 ? -99 : level(mean / 4, n, r.rate, per_bin);
        };
        rep.push_back(100 * pab / std::sqrt(paa * pbb));
        // The cross power needs no division by 4, as it multiplies one response by the other: for
        // A = B it equals a quarter of the sum's power, so AxB and A+B agree. Negative, zero and
        // NaN means all fail the comparison, so a row without bins gets -400 here while the other
        // levels are NaN.
        axb.push_back(pab / cnt > 1e-39 ? level(pab / cnt, n, r.rate, per_bin) : -400);
        apb.push_back(sum_level(ps));
        amb.push_back(sum_level(pd));
        sn.push_back(apb.back() - amb.back());
        stl.push_back(sum_level(pt));

        // Group delay of the 2n-point spectrum: minus the phase step between
        // neighbouring bins, in turns, times the record length, weighted by
        // the bin's power. The bin above DC (cleared) counts with delay 0.
        auto [glo, ghi] = row_range(tb, row, 2 * n, r.rate, 1);
        double rec_ms = 2.0 * n * 1000.0 / r.rate, w = 0, p = 0;
        for (int k = glo; k < ghi; k++) {
            cplx cur = G[static_cast<size_t>(k)], prev = G[static_cast<size_t>(k - 1)];
            double pk = std::norm(cur), g = 0;
            if (pk != 0 && std::norm(prev) != 0) {
                double d = -std::arg(cur / prev) / (2 * std::numbers::pi);
                g = rec_ms * d;
            }
            w += g * pk;
            p += pk;
        }
        dly.push_back(w / p);
    }
    if (with_s) {
        // The order must match the printed lines: for sum, difference and stimulus in turn, first
        // the window and then the whole record. That makes six pairs, and check() tells window
        // from whole by even and odd index.
        for (const auto *x : {&sum, &dif, &stim}) {
            pressure(*x, r.t1, r.t2, e);
            pressure(*x, 0, n, e);
        }
    }
    return e;
}

// The figures stay as printed text, so tests can compare sentinels such as "-99.0" exactly and
// look for "nan".
struct parsed_report {
    std::string data_file;
    std::string header;
    std::map<std::string, std::vector<std::string>> rows;
    std::map<std::string, std::string> units;
    std::vector<std::string> pressure_lines;
};

parsed_report parse(const std::string &out)
{
    parsed_report p;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Data file: ", 0) == 0) {
            p.data_file = line.substr(11);
        } else if (line.rfind("            ALL", 0) == 0) {
            p.header = line;
        } else if (line.find("pressure =") != std::string::npos) {
            p.pressure_lines.push_back(line);
        } else if (line.size() > 8 && line[7] == ':') {
            // The label is right-aligned and ends at the colon in column 7: "    REP:" yields "
            // REP:", then "REP:" once the blanks go, then "REP".
            std::string label = line.substr(2, 6);
            label.erase(0, label.find_first_not_of(' '));
            label.pop_back();
            std::istringstream f(line.substr(8));
            std::string tok;
            std::vector<std::string> toks;
            while (f >> tok)
                toks.push_back(tok);
            // The unit is the last one or two words.
            std::string unit = toks.back();
            toks.pop_back();
            if (unit == "SPL" || unit == "Lps") {
                unit = toks.back() + " " + unit;
                toks.pop_back();
            }
            p.rows[label] = toks;
            p.units[label] = unit;
        }
    }
    return p;
}

void expect_close(const std::string &printed, double want, double tol, const std::string &what)
{
    // A NaN needs its own branch because EXPECT_NEAR fails for NaN even when both sides are NaN.
    // Searching for the word also accepts a printed "-nan".
    if (std::isnan(want)) {
        EXPECT_NE(printed.find("nan"), std::string::npos) << what << ": printed " << printed;
        return;
    }
    double got = std::strtod(printed.c_str(), nullptr);
    EXPECT_NEAR(got, want, tol) << what;
}

// Runs the program on one file and compares each printed figure with reference(). Only -r and -s
// are read from opts; the caller must pass the table that fits the band options. A failed ASSERT
// leaves this function only, so the calling test goes on with its next case.
void check(const std::string &file, const std::vector<std::string> &opts, const table &tb)
{
    bool per_bin = false, with_s = false;
    for (const std::string &o : opts) {
        per_bin |= o == "-r";
        with_s |= o == "-s";
    }
    std::vector<std::string> args = opts;
    args.push_back(file);
    run_result res = run(TARVEX_BIN, args);
    ASSERT_EQ(res.status, 0) << res.err;
    ASSERT_EQ(res.err, "");
    parsed_report p = parse(res.out);
    expected_report e = reference(load(file), tb, per_bin, with_s);
    std::string ctx = file;
    for (const std::string &o : opts)
        ctx += " " + o;

    std::string header = "            ALL";
    for (const std::string &c : tb.centres)
        header += "   " + c; // "  %5.2f"
    EXPECT_EQ(p.header, header + "  kHz") << ctx;

    const char *level_unit = per_bin ? "dB SPL" : "dB Lps";
    const std::map<std::string, std::string> units = {{"REP", "%"},        {"AxB", level_unit}, {"A+B", level_unit},
                                                      {"A-B", level_unit}, {"S/N", level_unit}, {"delay", "ms"},
                                                      {"stim", level_unit}};
    for (const auto &[label, want] : e.rows) {
        // Indexing with a missing label creates an empty row, so an absent line shows up here as a
        // size mismatch. The 0.06 below allows 0.05 for rounding to one decimal and 0.01 for the
        // difference in arithmetic.
        ASSERT_EQ(p.rows[label].size(), tb.edges.size()) << ctx << " " << label;
        EXPECT_EQ(p.units[label], units.at(label)) << ctx << " " << label;
        for (size_t i = 0; i < want.size(); i++)
            expect_close(p.rows[label][i], want[i], 0.06, ctx + " " + label + " row " + std::to_string(i));
    }
    // Without -s the expected list is empty, so this also requires that no pressure lines are
    // printed.
    ASSERT_EQ(p.pressure_lines.size(), e.pressure.size() / 2) << ctx;
    for (size_t i = 0; i < p.pressure_lines.size(); i++) {
        const std::string &l = p.pressure_lines[i];
        EXPECT_EQ(l.substr(0, 4), i % 2 == 0 ? "1-2 " : "tot ") << ctx;
        double pr = std::strtod(l.c_str() + l.find('=') + 1, nullptr);
        double lv = std::strtod(l.c_str() + l.rfind('=') + 1, nullptr);
        EXPECT_NEAR(pr, e.pressure[2 * i], 6e-4) << ctx << " " << l;
        if (std::isinf(e.pressure[2 * i + 1]))
            EXPECT_NE(l.find("-inf dB SPL"), std::string::npos) << ctx << " " << l;
        else
            EXPECT_NEAR(lv, e.pressure[2 * i + 1], 0.06) << ctx << " " << l;
    }
}

const std::string examples = EXAMPLES_DIR;

TEST(Report, ExamplesAgainstDirectDft)
{
    for (const char *f : {"ear_left_512.tok", "ear_right_4096.tok"}) {
        std::string path = examples + "/" + f;
        check(path, {}, octave);
        check(path, {"-r", "-s"}, octave);
        check(path, {"-c"}, third);
        check(path, {"-k", "-a"}, khz);
        check(path, {"-a", "-r"}, wide);
        // The combined band options pin their precedence: -c wins over -k and -a here, and -k wins
        // over -a two lines above.
        check(path, {"-c", "-k", "-a", "-s"}, third);
        check(path, {"-s"}, octave);
        check(path, {"-c", "-r", "-s"}, third);
    }
    check(examples + "/ear_right_512.tok", {"-s"}, octave);
    check(examples + "/ear_left_4096.tok", {"-k", "-r"}, khz);
}

// The CSV table holds the same figures unrounded: each within a hundredth
// of the direct DFT's value.
TEST(Report, CsvAgainstDirectDft)
{
    // The two lists run in parallel, and the sentinel test below relies on their order: index 1 is
    // AxB and index 4 is S/N.
    const char *columns[] = {"rep_pct", "axb_db", "apb_db", "amb_db", "sn_db", "delay_ms", "stim_db"};
    const char *labels[] = {"REP", "AxB", "A+B", "A-B", "S/N", "delay", "stim"};
    struct csv_case {
        const char *file;
        std::vector<std::string> opts;
        const table *tb;
    };
    const csv_case cases[] = {{"ear_left_512.tok", {}, &octave},
                              {"ear_right_4096.tok", {"-c", "-r"}, &third},
                              {"ear_right_512.tok", {"-k"}, &khz},
                              {"ear_left_4096.tok", {"-a", "-r"}, &wide}};
    for (const csv_case &c : cases) {
        std::string path = examples + "/" + c.file;
        std::vector<std::string> args = {"--csv"};
        args.insert(args.end(), c.opts.begin(), c.opts.end());
        args.push_back(path);
        run_result res = run(TARVEX_BIN, args);
        ASSERT_EQ(res.status, 0) << res.err;
        bool per_bin = std::find(c.opts.begin(), c.opts.end(), "-r") != c.opts.end();
        expected_report e = reference(load(path), *c.tb, per_bin, false);

        // No text field here holds a comma: the fields split plainly.
        std::vector<std::vector<std::string>> recs;
        std::istringstream in(res.out);
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> f;
            std::istringstream fs(line);
            for (std::string field; std::getline(fs, field, ',');)
                f.push_back(field);
            // getline yields no field after a final comma, so "a,b," would split into two; the
            // empty third is added here to keep the columns aligned with the header.
            if (!line.empty() && line.back() == ',')
                f.emplace_back();
            recs.push_back(f);
        }
        // One header record plus one per row: the octave table has 5 edges, so ALL and four bands,
        // making 6 records.
        ASSERT_EQ(recs.size(), c.tb->edges.size() + 1) << c.file;
        for (size_t m = 0; m < 7; m++) {
            size_t col = static_cast<size_t>(std::find(recs[0].begin(), recs[0].end(), columns[m]) - recs[0].begin());
            ASSERT_LT(col, recs[0].size());
            const std::vector<double> &want = e.rows[labels[m]];
            for (size_t i = 0; i < want.size(); i++) {
                const std::string &field = recs[i + 1][col];
                std::string what = std::string(c.file) + " " + columns[m] + " row " + std::to_string(i);
                // A sentinel level (-400 for AxB, -99 for the others), and
                // S/N formed from one, is an empty field.
                const bool sentinel = want[i] == (m == 1 ? -400.0 : -99.0) ||
                                      (m == 4 && (e.rows["A+B"][i] == -99.0 || e.rows["A-B"][i] == -99.0));
                if (std::isnan(want[i]) || sentinel)
                    EXPECT_EQ(field, "") << what;
                else
                    EXPECT_NEAR(std::strtod(field.c_str(), nullptr), want[i], 0.01) << what;
            }
        }
    }
}

// The run starts in the examples directory so that the files can be named without a path; the
// whole output, file names included, must match the committed text byte for byte.
TEST(Report, GoldenOutputOfAnExample)
{
    // The committed text was checked against the direct DFT above (the test
    // before this one covers the same file and options).
    run_result res = run(TARVEX_BIN, {"-i", "-s", "ear_left_512.tok", "-c", "-r", "ear_right_4096.tok"}, examples);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, read_file(std::string(TESTDATA_DIR) + "/examples_report.txt"));
}

// A recording whose response B is made from response A.
std::string variant(const temp_dir &dir, const std::string &name, int npts, int (*b_of_a)(int))
{
    teoae_params p;
    p.npts = npts;
    tok_layout s = teoae_recording(p);
    for (size_t i = 0; i < s.cars[2].samples.size(); i++)
        s.cars[2].samples[i] = static_cast<int16_t>(b_of_a(s.cars[1].samples[i]));
    // b_of_a(1) is 0 only for the silent variant among those used here. Response A is then
    // silenced too, as otherwise the sum would still hold A.
    if (b_of_a(1) == 0) // silent responses
        s.cars[1].samples = s.cars[2].samples;
    std::string path = dir / name;
    write_file(path, tok_bytes(s));
    return path;
}

TEST(Report, IdenticalOppositeAndSilentResponses)
{
    temp_dir dir;
    std::string same = variant(dir, "same.tok", 512, [](int v) { return v; });
    std::string opposite = variant(dir, "opposite.tok", 512, [](int v) { return -v; });
    std::string silent = variant(dir, "silent.tok", 512, [](int) { return 0; });

    parsed_report p = parse(run(TARVEX_BIN, {"-c", same}).out);
    // The third-octave table gives 13 rows, ALL and twelve bands. With A equal to B the difference
    // has no power, so A-B is the sentinel in each row.
    for (size_t i = 0; i < 13; i++) {
        EXPECT_EQ(p.rows["REP"][i], "100.0") << i;
        EXPECT_EQ(p.rows["A-B"][i], "-99.0") << i;
        // S/N is A+B less the sentinel: A+B + 99.
        double apb = std::strtod(p.rows["A+B"][i].c_str(), nullptr);
        EXPECT_NEAR(std::strtod(p.rows["S/N"][i].c_str(), nullptr), apb + 99, 0.051) << i;
        EXPECT_EQ(p.rows["AxB"][i], p.rows["A+B"][i]) << i;
    }

    p = parse(run(TARVEX_BIN, {"-c", opposite}).out);
    for (size_t i = 0; i < 13; i++) {
        // With B = -A the cross power is negative, hence -400, and the sum is zero, hence -99,
        // while the correlation is exactly opposite at -100.
        EXPECT_EQ(p.rows["AxB"][i], "-400.0") << i;
        EXPECT_EQ(p.rows["A+B"][i], "-99.0") << i;
        EXPECT_EQ(p.rows["REP"][i], "-100.0") << i;
    }

    p = parse(run(TARVEX_BIN, {silent}).out);
    for (size_t i = 0; i < 5; i++) {
        // Silence makes REP and the delay 0/0. Both A+B and A-B are at -99, so their difference
        // prints as 0.0.
        EXPECT_NE(p.rows["REP"][i].find("nan"), std::string::npos) << i;
        EXPECT_EQ(p.rows["AxB"][i], "-400.0") << i;
        EXPECT_EQ(p.rows["S/N"][i], "0.0") << i;
        EXPECT_NE(p.rows["delay"][i].find("nan"), std::string::npos) << i;
    }
}

TEST(Report, LowSampleRateStaysInsideTheSpectrum)
{
    // At 8 kHz the upper bands lie past half the sample rate.
    temp_dir dir;
    teoae_params p;
    p.npts = 256;
    p.rate_mant = 8;
    std::string path = dir / "low.tok";
    write_file(path, tok_bytes(teoae_recording(p)));
    // With 256 points there are 32 bins per kHz and the last bin is 128. The edges 4.49 and 5.657
    // both clamp to 129, so the top third-octave row is empty and its NaN results are tested; the
    // top octave row is merely cut short, to bins 90 to 128.
    check(path, {"-c", "-r"}, third);
    check(path, {}, octave);
}

} // namespace
