// pellux, the built program: the MAT-files it writes (read back with
// libmatio), its messages, and how it keeps existing files safe. (Its
// modes, its failed writes and a stop signal, with the figure and the page:
// test_outputs.cpp.)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "le.h"
#include "mat4_read.h"
#include "pellux.h"
#include "run.h"
#include "tokwrite.h"

namespace {

namespace fs = std::filesystem;

const std::string PELLUX = PELLUX_BIN;

run_result pellux(const std::vector<std::string> &args, const std::string &cwd)
{
    return run(PELLUX, args, cwd);
}

// pellux run by /bin/sh after script, for limits and masks that only the
// child is to have. The descriptors 3 to 5 that the runner leaves open are
// closed first, so that the child holds only 0, 1 and 2.
run_result pellux_after(const std::string &script, const std::vector<std::string> &args, const std::string &cwd)
{
    std::vector<std::string> a = {"-c", "exec 3<&- 4<&- 5<&-; " + script + "; exec \"$0\" \"$@\"", PELLUX};
    a.insert(a.end(), args.begin(), args.end());
    return run("/bin/sh", a, cwd);
}

// Samples of car k: a sweep over the whole int16 range, different per car.
std::vector<int16_t> samples(int npts, int k)
{
    std::vector<int16_t> s(static_cast<size_t>(npts));
    for (int j = 0; j < npts; j++)
        s[static_cast<size_t>(j)] = static_cast<int16_t>((j * 977 + k * 4099) % 65536 - 32768);
    return s;
}

tok_car plain_car(int npts, int k)
{
    tok_car c;
    c.half_reps = static_cast<int16_t>(100 + k);
    c.scale_num = 1;
    c.scale_den = 1;
    c.pa_per_unit = 1e-6f;
    c.counts_per_volt = 2000;
    c.volts_per_pa = 0.05f;
    c.samples = samples(npts, k);
    return c;
}

// A TEOAE recording of ntok cars of npts samples, at 25 kHz.
tok_layout recording(int ntok, int npts)
{
    tok_layout s;
    s.rate_exp = 3;
    s.rate_mant = 25;
    s.npts = static_cast<int16_t>(npts);
    for (int k = 1; k <= ntok; k++)
        s.cars.push_back(plain_car(npts, k));
    return s;
}

void put(const std::string &path, const tok_layout &s)
{
    ASSERT_TRUE(write_file(path, tok_bytes(s)));
}

void put_bytes(const std::string &path, const std::vector<uint8_t> &b)
{
    ASSERT_TRUE(write_file(path, b));
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string summary(const std::string &path, int ntok, int npts, long rate)
{
    return "File " + path + ": ntok=" + std::to_string(ntok) + ", size=" + std::to_string(npts) +
           ", rate=" + std::to_string(rate) + "\n";
}

std::vector<std::string> var_names(int ntok)
{
    std::vector<std::string> n = {"TEOAE_TOK", "rate", "npts"};
    for (int i = 1; i <= ntok; i++)
        n.push_back("tok" + std::to_string(i));
    n.insert(n.end(), {"reps", "ppc", "vpc"});
    return n;
}

// Reads path with libmatio and checks the variable list of a file with
// ntok cars of npts samples: names in order, stored types, column shapes.
mat_file read_mat(const std::string &path, int ntok, int npts)
{
    mat_file f = mat_read(path);
    EXPECT_TRUE(f.ok) << path;
    EXPECT_EQ(f.names(), var_names(std::max(ntok, 0))) << path;
    for (const mat_var &v : f.vars) {
        bool column = v.name.rfind("tok", 0) == 0;
        bool int16 = v.name == "TEOAE_TOK" || v.name == "npts" || v.name == "reps";
        EXPECT_EQ(v.data_type, int16 ? MAT_T_INT16 : MAT_T_SINGLE) << v.name;
        EXPECT_EQ(v.class_type, MAT_C_DOUBLE) << v.name;
        EXPECT_EQ(v.rows, column ? static_cast<size_t>(npts) : 1u) << v.name;
        EXPECT_EQ(v.cols, 1u) << v.name;
        EXPECT_FALSE(v.complex) << v.name;
    }
    return f;
}

double scalar(const mat_file &f, const std::string &name)
{
    const mat_var *v = f.find(name);
    if (v == nullptr || v->v.size() != 1) {
        ADD_FAILURE() << "no scalar " << name;
        return std::nan("");
    }
    return v->v[0];
}

std::vector<double> column(const mat_file &f, const std::string &name)
{
    const mat_var *v = f.find(name);
    if (v == nullptr) {
        ADD_FAILURE() << "no variable " << name;
        return {};
    }
    return v->v;
}

std::vector<double> as_doubles(const std::vector<int16_t> &s)
{
    return std::vector<double>(s.begin(), s.end());
}

// The line that ends a run in which n of the m files taken up were not
// converted.
std::string not_converted(int n, int m)
{
    return "pellux: " + std::to_string(n) + " of " + std::to_string(m) + " files not converted\n";
}

// One count over +-10 V of a 16-bit converter: 1 / 3276.7 in float.
constexpr float unit_vpc = static_cast<float>(0.0003051850947599719);

// --- command line ---------------------------------------------------------

TEST(PelluxCli, OptionsAreSkippedAndNeverOpened)
{
    temp_dir d;
    run_result r = pellux({"-x"}, d.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\n");
    EXPECT_EQ(r.err, "pellux: option -x ignored (unknown; see pellux --help)\n");

    // A lone "-" and a file whose name begins with "-" are options too.
    put(d / "-S01.tok", recording(2, 64));
    put(d / "S02.tok", recording(2, 64));
    r = pellux({"-", "-S01.tok", "S02.tok", "-x"}, d.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summary("S02.tok", 2, 64, 25000) + "\n");
    EXPECT_FALSE(exists(d / "-S01.mat"));
    read_mat(d / "S02.mat", 2, 64);
}

// --- the MAT-file ---------------------------------------------------------

// Two cars of 64 points: 32 + 29 + 27 + 2 * 281 + 27 + 28 + 28 bytes.
TEST(PelluxConvert, TwoCarsOf64PointsGive733Bytes)
{
    temp_dir d;
    tok_layout s = recording(2, 64);
    s.cars[1].half_reps = 130;
    put(d / "S01.tok", s);

    run_result r = pellux({"S01.tok"}, d.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summary("S01.tok", 2, 64, 25000) + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listing(d.path), (std::vector<std::string>{"S01.mat", "S01.tok"}));

    // The records one after another, walked by their own lengths.
    std::string b = read_file(d / "S01.mat");
    ASSERT_EQ(b.size(), 733u);
    std::vector<uint8_t> bytes(b.begin(), b.end());
    const size_t want_len[] = {32, 29, 27, 281, 281, 27, 28, 28};
    size_t at = 0;
    for (size_t i = 0; i < 8; i++) {
        std::string name = var_names(2)[i];
        EXPECT_EQ(le::get_i32(bytes, at + 16), static_cast<int32_t>(name.size() + 1));
        EXPECT_EQ(b.substr(at + 20, name.size() + 1), name + '\0');
        at += want_len[i];
    }
    EXPECT_EQ(at, b.size());

    mat_file f = read_mat(d / "S01.mat", 2, 64);
    EXPECT_EQ(scalar(f, "TEOAE_TOK"), 2);
    EXPECT_EQ(scalar(f, "rate"), 25000.0);
    EXPECT_EQ(scalar(f, "npts"), 64);
    EXPECT_EQ(column(f, "tok1"), as_doubles(samples(64, 1)));
    EXPECT_EQ(column(f, "tok2"), as_doubles(samples(64, 2)));
    EXPECT_EQ(scalar(f, "reps"), 260);
    EXPECT_EQ(scalar(f, "ppc"), static_cast<double>(0.01f));
    EXPECT_EQ(scalar(f, "vpc"), static_cast<double>(0.0005f));
}

TEST(PelluxConvert, NoCarsGive171BytesWithNeutralCalibration)
{
    temp_dir d;
    put(d / "S01.tok", recording(0, 64));
    run_result r = pellux({"S01.tok"}, d.path);
    EXPECT_EQ(r.out, summary("S01.tok", 0, 64, 25000) + "\n");
    EXPECT_EQ(fs::file_size(d / "S01.mat"), 171u);
    mat_file f = read_mat(d / "S01.mat", 0, 64);
    EXPECT_EQ(scalar(f, "TEOAE_TOK"), 0);
    EXPECT_EQ(scalar(f, "rate"), 25000.0);
    EXPECT_EQ(scalar(f, "npts"), 64);
    EXPECT_EQ(scalar(f, "reps"), 0);
    EXPECT_EQ(scalar(f, "ppc"), 1.0);
    EXPECT_EQ(scalar(f, "vpc"), 1.0);

    // A negative count of cars reads no car either.
    tok_layout s = recording(2, 64);
    s.ntok = -3;
    put(d / "S02.tok", s);
    r = pellux({"S02.tok"}, d.path);
    EXPECT_EQ(r.out, summary("S02.tok", -3, 64, 25000) + "\n");
    EXPECT_EQ(fs::file_size(d / "S02.mat"), 171u);
    f = read_mat(d / "S02.mat", 0, 64);
    EXPECT_EQ(scalar(f, "TEOAE_TOK"), -3);
    EXPECT_EQ(scalar(f, "reps"), 0);
}

// reps, ppc and vpc come from the last car; reps is 2 * half_reps in 16 bits.
TEST(PelluxConvert, LastCarGivesRepsAndCalibration)
{
    temp_dir d;
    tok_layout s = recording(3, 40);
    s.cars[0].half_reps = 7;
    s.cars[1].counts_per_volt = 0; // would give the unit calibration
    s.cars[2].half_reps = 20000;   // 40000 wraps to -25536
    s.cars[2].counts_per_volt = 4000;
    s.cars[2].volts_per_pa = 0.5f;
    put(d / "S01.tok", s);
    pellux({"S01.tok"}, d.path);
    mat_file f = read_mat(d / "S01.mat", 3, 40);
    EXPECT_EQ(scalar(f, "reps"), -25536);
    EXPECT_EQ(scalar(f, "vpc"), static_cast<double>(0.00025f));
    EXPECT_EQ(scalar(f, "ppc"), static_cast<double>(0.0005f));
}

// Car runs in any order in the file, and a hitch away from the header.
TEST(PelluxConvert, CarsAreFoundThroughTheirOwnDataBlocks)
{
    temp_dir d;
    tok_layout s = recording(3, 300);
    s.hitch_base = 2; // hitch in block 3, cars in 4, 5, 6
    s.cars[0].data_block = 11;
    s.cars[1].data_block = 9;
    s.cars[2].data_block = 7;
    put(d / "S01.tok", s);
    run_result r = pellux({"S01.tok"}, d.path);
    EXPECT_EQ(r.out, summary("S01.tok", 3, 300, 25000) + "\n");
    mat_file f = read_mat(d / "S01.mat", 3, 300);
    for (int k = 1; k <= 3; k++)
        EXPECT_EQ(column(f, "tok" + std::to_string(k)), as_doubles(samples(300, k))) << k;
}

// A MAT-file describes its own recording only; a file without
// cars after one with cars does not repeat the earlier calibration.
TEST(PelluxConvert, EveryFileStartsFromNeutralRepsAndCalibration)
{
    temp_dir d;
    put(d / "A.tok", recording(3, 64));
    put(d / "B.tok", recording(0, 64));
    run_result r = pellux({"A.tok", "B.tok"}, d.path);
    EXPECT_EQ(r.out, summary("A.tok", 3, 64, 25000) + summary("B.tok", 0, 64, 25000) + "\n");
    mat_file a = read_mat(d / "A.mat", 3, 64);
    EXPECT_EQ(scalar(a, "reps"), 206);
    EXPECT_EQ(scalar(a, "ppc"), static_cast<double>(0.01f));
    mat_file b = read_mat(d / "B.mat", 0, 64);
    EXPECT_EQ(scalar(b, "reps"), 0);
    EXPECT_EQ(scalar(b, "ppc"), 1.0);
    EXPECT_EQ(scalar(b, "vpc"), 1.0);
    EXPECT_EQ(fs::file_size(d / "B.mat"), 171u);
}

// rate_mant * 10^rate_exp, truncated toward zero, saturating at the int32
// limits; a non-number gives 0.
TEST(PelluxConvert, SampleRate)
{
    struct rate_case {
        int16_t exp, mant;
        long printed;
        double stored;
    };
    const rate_case cases[] = {
        {1, 25, 250, 250.0},
        {3, 25, 25000, 25000.0},
        {-1, 5, 0, 0.0},         // 0.5
        {-1, -5, 0, 0.0},        // -0.5: toward zero, not down
        {-1, 19, 1, 1.0},        // 1.9
        {-2, 12345, 123, 123.0}, // 123.45
        {0, -7, -7, -7.0},
        {9, 32767, 2147483647, 2147483648.0}, // saturates; the float rounds up
        {9, -32767, -2147483648L, -2147483648.0},
        {32767, 0, 0, 0.0}, // 10^32767 is infinite, times 0 is NaN
        {32767, -1, -2147483648L, -2147483648.0},
        {-32768, 5, 0, 0.0},
    };
    temp_dir d;
    for (const rate_case &c : cases) {
        tok_layout s = recording(1, 8);
        s.rate_exp = c.exp;
        s.rate_mant = c.mant;
        put(d / "S.tok", s);
        run_result r = pellux({"S.tok"}, d.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, summary("S.tok", 1, 8, c.printed) + "\n") << c.exp << " " << c.mant;
        mat_file f = read_mat(d / "S.mat", 1, 8);
        EXPECT_EQ(scalar(f, "rate"), c.stored) << c.exp << " " << c.mant;
    }
}

// s = scale_num / scale_den when scale_den >= 1, else 1; each sample is
// s * sample rounded to float.
TEST(PelluxConvert, SampleScaling)
{
    const std::vector<int16_t> raw = {0, 1, -1, 3, -6, 300, 32767, -32768};
    struct scale_case {
        int32_t num;
        int16_t den;
        std::vector<double> want;
    };
    const std::vector<double> same(raw.begin(), raw.end());
    const scale_case cases[] = {
        {1, 1, same},
        {3, 2, {0, 1.5, -1.5, 4.5, -9, 450, 49150.5, -49152}},
        {-2, 1, {0, -2, 2, -6, 12, -600, -65534, 65536}},
        {1, 3, {0, 1.0 / 3, -1.0 / 3, 1, -2, 100, 32767.0 / 3, -32768.0 / 3}},
        {5, 0, same}, // unscaled: float copies of the raw values
        {5, -2, same},
        {0, -32768, same},
        {2147483647,
         1,
         {0, 2147483647.0, -2147483647.0, 6442450941.0, -12884901882.0, 644245094100.0, 70366596661249.0,
          -70368744144896.0}},
    };
    temp_dir d;
    for (const scale_case &c : cases) {
        tok_layout s = recording(1, static_cast<int>(raw.size()));
        s.cars[0].samples = raw;
        s.cars[0].scale_num = c.num;
        s.cars[0].scale_den = c.den;
        put(d / "S.tok", s);
        pellux({"S.tok"}, d.path);
        mat_file f = read_mat(d / "S.mat", 1, static_cast<int>(raw.size()));
        std::vector<double> got = column(f, "tok1");
        ASSERT_EQ(got.size(), raw.size());
        for (size_t j = 0; j < raw.size(); j++)
            EXPECT_EQ(got[j], static_cast<double>(static_cast<float>(c.want[j])))
                << c.num << "/" << c.den << " sample " << raw[j];
    }
}

// The calibration rule: its three branches, its strict bounds, NaN, and
// zero divisors.
// The rounding to float at the ends of its range, where no file reaches
// (the largest scale times a sample is about 7e13): FLT_MAX is (2 - 2^-23)
// 2^127, the next step up would be 2^128, and halfway between them,
// (2 - 2^-24) 2^127, rounds to even, which is 2^128: infinity.
TEST(PelluxConvert, RoundingToFloatClampsAndOverflowsAsIeeeDoes)
{
    const double flt_max = std::ldexp(2.0 - std::ldexp(1.0, -23), 127);
    const double halfway = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
    const float inf = std::numeric_limits<float>::infinity();
    ASSERT_EQ(flt_max, static_cast<double>(std::numeric_limits<float>::max()));
    const struct {
        double v;
        float want;
    } cases[] = {
        {flt_max, std::numeric_limits<float>::max()},
        {std::nextafter(flt_max, 0.0), std::numeric_limits<float>::max()}, // rounds up to it
        {std::nextafter(flt_max, 1e300), std::numeric_limits<float>::max()},
        {std::nextafter(halfway, 0.0), std::numeric_limits<float>::max()},
        {halfway, inf},
        {std::ldexp(1.0, 128), inf},
        {1e300, inf},
        {std::numeric_limits<double>::max(), inf},
        {std::numeric_limits<double>::infinity(), inf},
        {1.0 + std::ldexp(1.0, -24), 1.0f},                                              // halfway: to even
        {1.0 + std::ldexp(1.0, -24) + std::ldexp(1.0, -50), std::nextafter(1.0f, 2.0f)}, // past it
        {std::ldexp(1.0, -149), std::ldexp(1.0f, -149)},                                 // the least subnormal
        {std::ldexp(1.0, -151), 0.0f},
        {0.0, 0.0f},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(to_f32(c.v), c.want) << std::hexfloat << c.v;
        EXPECT_EQ(to_f32(-c.v), -c.want) << std::hexfloat << -c.v;
    }
    EXPECT_TRUE(std::isnan(to_f32(std::numeric_limits<double>::quiet_NaN())));
}

TEST(PelluxConvert, CalibrationRule)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct cal_case {
        const char *what;
        float cpv, vpp;
        int32_t num;
        int16_t den, half_reps;
        float ppu;
        float vpc, ppc; // expected
        bool exact;     // else within 1e-6 relative
    };
    const cal_case cases[] = {
        // 1. The car's own gain and sensitivity.
        {"2000 and 0.05", 2000, 0.05f, 1, 1, 100, 1e-6f, 0.0005f, 0.01f, true},
        {"just above 1000", std::nextafter(1000.0f, inf), 0.05f, 1, 0, 100, 1e-6f, 0.001f, 0.02f, false},
        {"just below 1e9", std::nextafter(1e9f, 0.0f), 0.05f, 1, 0, 100, 1e-6f, 1e-9f, 2e-8f, false},
        {"just below 1e6 V/Pa", 2000, std::nextafter(1e6f, 0.0f), 1, 0, 100, 1e-6f, 0.0005f, 5e-10f, false},
        {"just above 1e-6 V/Pa", 2000, std::nextafter(1e-6f, 1.0f), 1, 0, 100, 1e-6f, 0.0005f, 500.0f, false},
        // 2. No gain, no scale: one count over +-10 V both ways.
        {"exactly 1000, den 0", 1000, 0.05f, 1, 0, 100, 1e-6f, unit_vpc, unit_vpc, true},
        {"exactly 1e9, den -1", 1e9f, 0.05f, 1, -1, 100, 1e-6f, unit_vpc, unit_vpc, true},
        {"exactly 1e6 V/Pa, den 0", 2000, 1e6f, 1, 0, 100, 1e-6f, unit_vpc, unit_vpc, true},
        {"1e-6 V/Pa, den 0", 2000, 1e-6f, 1, 0, 100, 1e-6f, unit_vpc, unit_vpc, true},
        {"NaN V/Pa, den 0", 2000, nan, 1, 0, 100, 1e-6f, unit_vpc, unit_vpc, true},
        // 3. From the scale, the repetitions and the pascals per unit:
        //    ppc = half_reps * pa_per_unit / (num / den).
        {"exactly 1000, den 1", 1000, 0.05f, 1, 1, 130, 1e-6f, unit_vpc, 1.3e-4f, false},
        {"NaN counts per volt", nan, 0.05f, 2, 4, 100, 1e-6f, unit_vpc, 2e-4f, false},
        {"exactly 1e6 V/Pa, den 1", 2000, 1e6f, 3, 1, 300, 1e-5f, unit_vpc, 1e-3f, false},
        // half_reps * pa_per_unit is formed first: the other grouping,
        // half_reps * (pa_per_unit * 3276.7), rounds to 0x1.71af9ap-15.
        {"order of operations", 0, 0, 1, 1, 3, 1.469e-5f, unit_vpc, 0x1.71af9cp-15f, true},
        {"zero scale", 0, 0, 0, 1, 3, 1e-5f, unit_vpc, inf, true},
        {"no repetitions", 0, 0, 1, 1, 0, 1e-5f, unit_vpc, 0.0f, true},
        {"beyond float", 0, 0, 1, 1, 32767, 3e38f, unit_vpc, inf, true},
    };
    temp_dir d;
    for (const cal_case &c : cases) {
        tok_layout s = recording(1, 4);
        tok_car &k = s.cars[0];
        k.counts_per_volt = c.cpv;
        k.volts_per_pa = c.vpp;
        k.scale_num = c.num;
        k.scale_den = c.den;
        k.half_reps = c.half_reps;
        k.pa_per_unit = c.ppu;
        put(d / "S.tok", s);
        pellux({"S.tok"}, d.path);
        mat_file f = read_mat(d / "S.mat", 1, 4);
        double vpc = scalar(f, "vpc"), ppc = scalar(f, "ppc");
        if (c.exact) {
            EXPECT_EQ(vpc, static_cast<double>(c.vpc)) << c.what;
            EXPECT_EQ(ppc, static_cast<double>(c.ppc)) << c.what;
        } else {
            EXPECT_NEAR(vpc, c.vpc, 1e-6 * c.vpc) << c.what;
            EXPECT_NEAR(ppc, c.ppc, 1e-6 * c.ppc) << c.what;
        }
    }
}

// Every npts from 0 to 32767 is served.
TEST(PelluxConvert, PointCounts)
{
    temp_dir d;
    for (int npts : {0, 1, 255, 257, 8192, 8193, 32767}) {
        put(d / "S.tok", recording(2, npts));
        run_result r = pellux({"S.tok"}, d.path);
        EXPECT_EQ(r.out, summary("S.tok", 2, npts, 25000) + "\n") << npts;
        EXPECT_EQ(fs::file_size(d / "S.mat"), 171u + 2u * (25u + 4u * static_cast<unsigned>(npts))) << npts;
        mat_file f = read_mat(d / "S.mat", 2, npts);
        EXPECT_EQ(column(f, "tok2"), as_doubles(samples(npts, 2))) << npts;
    }
}

// A run whose last sample block ends right after the npts-th sample is whole.
TEST(PelluxConvert, LastBlockCutAfterTheSamplesIsWhole)
{
    temp_dir d;
    tok_layout s = recording(3, 300);
    s.pad_last = false;
    std::vector<uint8_t> b = tok_bytes(s);
    ASSERT_NE(b.size() % 512, 0u);
    put_bytes(d / "S01.tok", b);
    run_result r = pellux({"S01.tok"}, d.path);
    EXPECT_EQ(r.out, summary("S01.tok", 3, 300, 25000) + "\n");
    mat_file f = read_mat(d / "S01.mat", 3, 300);
    EXPECT_EQ(column(f, "tok3"), as_doubles(samples(300, 3)));
}

// --- names ----------------------------------------------------------------

TEST(PelluxNames, OutputNextToTheInputWithTheExtensionOfItsName)
{
    temp_dir d;
    fs::create_directories(d / "dir.v2");
    put(d / "dir.v2/S01.tok", recording(1, 16));
    put(d / "S02.tok", recording(1, 16));
    put(d / "S03", recording(1, 16));
    put(d / "my.data.tok", recording(1, 16));
    put(d / "v1.2_sub02.tok", recording(1, 16));
    put(d / ".hidden", recording(1, 16));
    run_result r = pellux({"dir.v2/S01.tok", "./S02.tok", "S03", "my.data.tok", "v1.2_sub02.tok", ".hidden"}, d.path);
    EXPECT_EQ(r.out, summary("dir.v2/S01.tok", 1, 16, 25000) + summary("./S02.tok", 1, 16, 25000) +
                         summary("S03", 1, 16, 25000) + summary("my.data.tok", 1, 16, 25000) +
                         summary("v1.2_sub02.tok", 1, 16, 25000) + summary(".hidden", 1, 16, 25000) + "\n");
    EXPECT_EQ(r.status, 0);
    read_mat(d / "dir.v2/S01.mat", 1, 16);
    read_mat(d / "S02.mat", 1, 16);
    read_mat(d / "S03.mat", 1, 16);
    read_mat(d / "my.data.mat", 1, 16);
    read_mat(d / "v1.2_sub02.mat", 1, 16);
    read_mat(d / ".hidden.mat", 1, 16);
    EXPECT_FALSE(exists(d / "dir.mat"));
    EXPECT_FALSE(exists(d / ".mat"));
    EXPECT_FALSE(exists(d / "my.mat"));
    EXPECT_FALSE(exists(d / "v1.mat"));
}

// The two ears of one subject, named apart by a dot, give two MAT-files,
// each with its own ear's samples.
TEST(PelluxNames, DottedNamesOfTwoEarsGiveTwoFiles)
{
    temp_dir d;
    teoae_params left, right;
    left.ear = 'L';
    left.seed = 11;
    right.ear = 'R';
    right.seed = 12;
    const tok_layout l = teoae_recording(left), r = teoae_recording(right);
    put(d / "sub01.L.tok", l);
    put(d / "sub01.R.tok", r);
    run_result res = pellux({"sub01.L.tok", "sub01.R.tok"}, d.path);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, summary("sub01.L.tok", 3, 512, 25000) + summary("sub01.R.tok", 3, 512, 25000) + "\n");
    EXPECT_EQ(listing(d.path), (std::vector<std::string>{"sub01.L.mat", "sub01.L.tok", "sub01.R.mat", "sub01.R.tok"}));
    for (auto [mat, rec] : {std::pair{"sub01.L.mat", &l}, std::pair{"sub01.R.mat", &r}}) {
        mat_file f = read_mat(d / mat, 3, 512);
        for (int k = 1; k <= 3; k++) {
            const tok_car &c = rec->cars[static_cast<size_t>(k - 1)];
            ASSERT_EQ(c.scale_num, c.scale_den); // samples stored unscaled
            EXPECT_EQ(column(f, "tok" + std::to_string(k)), as_doubles(c.samples)) << mat << " tok" << k;
        }
    }
    EXPECT_NE(l.cars[1].samples, r.cars[1].samples);
}

// Within one run no MAT-file replaces one written earlier in the run,
// whichever spelling leads to it; the later file is refused before its
// summary line, and the first MAT-file stays as it was written.
TEST(PelluxNames, NoOutputReplacesAnEarlierOutput)
{
    temp_dir d;
    fs::create_directories(d / "sub");
    put(d / "S01.tok", recording(2, 64));
    put(d / "S01.dat", recording(3, 32)); // another recording, the same output name
    put(d / "S02.tok", recording(1, 16));
    run_result r = pellux({"S01.tok", "S01.dat", "S02.tok", "./S02.tok", "sub/../S01.tok", "S02.tok"}, d.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, summary("S01.tok", 2, 64, 25000) + "File S01.dat: Output would replace an earlier output\n" +
                         summary("S02.tok", 1, 16, 25000) +
                         "File ./S02.tok: Output would replace an earlier output\n"
                         "File sub/../S01.tok: Output would replace an earlier output\n"
                         "File S02.tok: Output would replace an earlier output\n\n");
    EXPECT_EQ(r.err, not_converted(4, 6));
    mat_file f = read_mat(d / "S01.mat", 2, 64);
    EXPECT_EQ(column(f, "tok2"), as_doubles(samples(64, 2)));
    read_mat(d / "S02.mat", 1, 16);
    EXPECT_EQ(listing(d.path),
              (std::vector<std::string>{"S01.dat", "S01.mat", "S01.tok", "S02.mat", "S02.tok", "sub"}));

    // A MAT-file of an earlier run is no earlier output of this one.
    r = pellux({"S01.dat"}, d.path);
    EXPECT_EQ(r.out, summary("S01.dat", 3, 32, 25000) + "\n");
    read_mat(d / "S01.mat", 3, 32);
}

TEST(PelluxNames, LongPaths)
{
    temp_dir d;
    std::string rel = std::string(120, 'a') + "/" + std::string(120, 'b');
    fs::create_directories(d / rel);
    std::string in = rel + "/" + std::string(200, 'c') + ".tok";
    put(d / in, recording(2, 32));
    run_result r = pellux({in}, d.path);
    EXPECT_EQ(r.out, summary(in, 2, 32, 25000) + "\n");
    read_mat(d / (rel + "/" + std::string(200, 'c') + ".mat"), 2, 32);
}

// --- refusals -------------------------------------------------------------

// Files refused before anything is written: one message, the count of the
// files not converted, status 2, and an existing MAT-file of the same name
// stays as it was. A car whose record or samples are not all there gets the
// message alone, with no summary line before it.
TEST(PelluxRefusals, EachCheckInItsOrder)
{
    auto bytes_of = [](const tok_layout &s, size_t cut) {
        std::vector<uint8_t> b = tok_bytes(s);
        if (cut < b.size())
            b.resize(cut);
        return b;
    };
    auto with = [](auto change) {
        tok_layout s = recording(3, 64);
        change(s);
        return s;
    };
    // Cars 1 and 2 whose samples lie in blocks 1 and 2, before the hitch
    // (block 5) and the car records (blocks 6 and 7), so that a car past the
    // last one has no record at all.
    auto early_data = [] {
        tok_layout s = recording(2, 64);
        s.hitch_base = 4;
        s.cars[0].data_block = 1;
        s.cars[1].data_block = 2;
        return s;
    };
    const size_t whole = std::numeric_limits<size_t>::max();
    const size_t cars_of_300 = tok_bytes(recording(3, 300)).size();
    tok_layout unpadded = recording(3, 300);
    unpadded.pad_last = false;
    struct refusal {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *message;
    };
    const refusal cases[] = {
        {"empty file", {}, "Can't open the file"},
        {"wrong magic", bytes_of(with([](tok_layout &s) { s.magic = 32000; }), whole), "Can't open the file"},
        {"cut before the magic", bytes_of(recording(3, 64), 100), "Can't open the file"},
        {"format code", bytes_of(with([](tok_layout &s) { s.format_code = 11112; }), whole), "Not a valid TOKEN file"},
        {"format code, cut", bytes_of(with([](tok_layout &s) { s.format_code = 0; }), 300), "Not a valid TOKEN file"},
        {"file type", bytes_of(with([](tok_layout &s) { s.file_type = "TEOAF"; }), whole), "Unknown TOKEN file type"},
        {"file type without NUL", bytes_of(with([](tok_layout &s) { s.file_type = "TEOAEX"; }), whole),
         "Unknown TOKEN file type"},
        {"file type short", bytes_of(with([](tok_layout &s) { s.file_type = "TEOA"; }), whole),
         "Unknown TOKEN file type"},
        {"cut in the header", bytes_of(recording(3, 64), 300), "Truncated TOKEN file"},
        {"cut in the hitch", bytes_of(recording(3, 64), 512 + 100), "Truncated TOKEN file"},
        {"hitch beyond the end",
         bytes_of(with([](tok_layout &s) {
                      s.hitch_base = 40;
                      s.cars.clear();
                  }),
                  1024),
         "Truncated TOKEN file"},
        {"negative npts", bytes_of(with([](tok_layout &s) { s.npts = -1; }), whole), "Bad number of points"},
        {"npts -32768", bytes_of(with([](tok_layout &s) { s.npts = -32768; }), whole), "Bad number of points"},
        // The cars: inside car 3's first block; the last sample lacking a
        // byte; a car without a record; a car record cut; a negative block.
        {"samples cut", bytes_of(recording(3, 300), cars_of_300 - 512 - 100), "Truncated TOKEN file"},
        {"last sample cut", bytes_of(unpadded, tok_bytes(unpadded).size() - 1), "Truncated TOKEN file"},
        {"car 3 has no record",
         bytes_of(with([&](tok_layout &s) {
                      s = early_data();
                      s.ntok = 3;
                  }),
                  whole),
         "Truncated TOKEN file"},
        {"car record cut", bytes_of(early_data(), 7 * 512 + 100), "Truncated TOKEN file"},
        {"negative data block", bytes_of(with([](tok_layout &s) { s.cars[1].data_block = -1; }), whole),
         "Truncated TOKEN file"},
    };
    temp_dir d;
    for (const refusal &c : cases) {
        put_bytes(d / "S01.tok", c.bytes);
        put_bytes(d / "S01.mat", {'k', 'e', 'e', 'p'});
        run_result r = pellux({"S01.tok"}, d.path);
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.out, std::string("File S01.tok: ") + c.message + "\n\n") << c.what;
        EXPECT_EQ(r.err, not_converted(1, 1)) << c.what;
        EXPECT_EQ(read_file(d / "S01.mat"), "keep") << c.what;
        EXPECT_EQ(listing(d.path), (std::vector<std::string>{"S01.mat", "S01.tok"})) << c.what;
    }

    run_result r = pellux({"none.tok"}, d.path);
    EXPECT_EQ(r.out, "File none.tok: Can't open the file\n\n");

    // The early layout with its two cars is whole.
    put(d / "S02.tok", early_data());
    r = pellux({"S02.tok"}, d.path);
    EXPECT_EQ(r.out, summary("S02.tok", 2, 64, 25000) + "\n");
    mat_file f = read_mat(d / "S02.mat", 2, 64);
    EXPECT_EQ(column(f, "tok2"), as_doubles(samples(64, 2)));
}

// The output name must not name the input file, whichever way.
TEST(PelluxRefusals, OutputWouldReplaceTheInput)
{
    temp_dir d;
    const std::vector<uint8_t> rec = tok_bytes(recording(2, 64));
    fs::create_directories(d / "sub");

    put_bytes(d / "S01.mat", rec); // the input has the output's name
    put_bytes(d / "S02.tok", rec); // the output is a hard link to the input
    ASSERT_EQ(::link((d / "S02.tok").c_str(), (d / "S02.mat").c_str()), 0);
    put_bytes(d / "S03.tok", rec); // the output is a symbolic link to the input
    ASSERT_EQ(::symlink("S03.tok", (d / "S03.mat").c_str()), 0);

    run_result r = pellux({"S01.mat", "sub/../S01.mat", "S02.tok", "S03.tok"}, d.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, not_converted(4, 4));
    EXPECT_EQ(r.out, "File S01.mat: Output would replace the input\n"
                     "File sub/../S01.mat: Output would replace the input\n"
                     "File S02.tok: Output would replace the input\n"
                     "File S03.tok: Output would replace the input\n"
                     "\n");
    const std::string want(rec.begin(), rec.end());
    EXPECT_EQ(read_file(d / "S01.mat"), want);
    EXPECT_EQ(read_file(d / "S02.tok"), want);
    EXPECT_EQ(read_file(d / "S03.tok"), want);
    EXPECT_EQ(listing(d.path),
              (std::vector<std::string>{"S01.mat", "S02.mat", "S02.tok", "S03.mat", "S03.tok", "sub"}));

    // The earlier checks come first.
    tok_layout s = recording(2, 64);
    s.npts = -5;
    put(d / "S04.mat", s);
    r = pellux({"S04.mat"}, d.path);
    EXPECT_EQ(r.out, "File S04.mat: Bad number of points\n\n");
}

// A file too large to be read whole (a recording followed by 5 MiB of
// other bytes) is read where its parts lie, and gives the MAT-file of the
// recording alone, also when a car is cut by the end of the file.
TEST(PelluxConvert, LargeFileIsReadWhereItsPartsLie)
{
    temp_dir d;
    const std::vector<uint8_t> whole = tok_bytes(recording(3, 300));
    std::vector<uint8_t> padded = whole;
    padded.resize(whole.size() + (size_t{5} << 20), 0x5a);
    put_bytes(d / "small.tok", whole);
    put_bytes(d / "large.tok", padded);
    run_result r = pellux({"small.tok", "large.tok"}, d.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summary("small.tok", 3, 300, 25000) + summary("large.tok", 3, 300, 25000) + "\n");
    EXPECT_EQ(read_file(d / "large.mat"), read_file(d / "small.mat"));

    // Car 3's samples lie far on in a large file, which ends inside them.
    tok_layout far = recording(3, 300);
    far.cars[2].data_block = 12000;
    std::vector<uint8_t> cut = tok_bytes(far);
    ASSERT_GT(cut.size(), size_t{12000} * 512);
    cut.resize(cut.size() - 512 - 100); // inside the first of its two blocks
    put_bytes(d / "far.tok", cut);
    r = pellux({"far.tok"}, d.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "File far.tok: Truncated TOKEN file\n\n");
    EXPECT_FALSE(exists(d / "far.mat"));
}

// --- writing the output ---------------------------------------------------

TEST(PelluxOutput, ExistingLongerFileIsReplacedWhole)
{
    temp_dir fresh, d;
    put(fresh / "S01.tok", recording(2, 64));
    pellux({"S01.tok"}, fresh.path);
    put(d / "S01.tok", recording(2, 64));
    put_bytes(d / "S01.mat", std::vector<uint8_t>(5000, 0xaa));
    pellux({"S01.tok"}, d.path);
    std::string b = read_file(d / "S01.mat");
    EXPECT_EQ(b.size(), 733u);
    EXPECT_EQ(b, read_file(fresh / "S01.mat"));
    read_mat(d / "S01.mat", 2, 64);
}

// Standard output that does not take the lines: one line on standard error
// and status 1, also for the usage text; the MAT-files are written.
TEST(PelluxOutput, StandardOutputThatFails)
{
    temp_dir d;
    put(d / "S01.tok", recording(2, 64));
    const std::string full = "pellux: can't write standard output: No space left on device\n";
    run_result r = pellux_after("exec >/dev/full", {"S01.tok"}, d.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, full);
    read_mat(d / "S01.mat", 2, 64);

    for (std::vector<std::string> args : {std::vector<std::string>{}, {"--help"}, {"--version"}}) {
        r = pellux_after("exec >/dev/full", args, d.path);
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.err, full) << args.size();
    }
}

TEST(PelluxCli, HelpVersionAndEndOfOptions)
{
    temp_dir d;
    // --help, wherever it stands, prints the usage lines and then every
    // option, and converts nothing.
    const std::string usage_lines = "usage:\n    pellux file.cal ...\n";
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--help"}, {"-x", "--help", "S01.tok"}, {"S01.tok", "--help", "--version"}}) {
        run_result r = pellux(args, d.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(usage_lines, 0), 0u) << r.out;
        for (const char *opt : {"--outdir", "--files-from", "--files0-from", "--", "--help", "--version"}) {
            const std::string at = std::string("\n    ") + opt;
            EXPECT_TRUE(r.out.find(at + " ") != std::string::npos || r.out.find(at + "=") != std::string::npos) << opt;
        }
        EXPECT_EQ(r.err, "");
    }
    EXPECT_FALSE(exists(d / "S01.mat"));

    run_result v = pellux({"--version", "--help"}, d.path);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string("pellux ") + TEOAE_VERSION + "\n");
    EXPECT_EQ(v.err, "");

    // After "--" every argument is a file, "--help" and "-x.tok" included.
    put(d / "-x.tok", recording(1, 8));
    run_result r = pellux({"--", "-x.tok", "--help"}, d.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, not_converted(1, 2));
    EXPECT_EQ(r.out, summary("-x.tok", 1, 8, 25000) + "File --help: Can't open the file\n\n");
    read_mat(d / "-x.mat", 1, 8);
}

// A file of many cars that all point at one long run of samples: the
// MAT-file (here 78 MB) goes out through a buffer of fixed size, so the
// memory pellux needs does not grow with it.
TEST(PelluxOutput, MemoryDoesNotGrowWithTheOutput)
{
    temp_dir d;
    constexpr int16_t npts = 32767;
    tok_layout many = recording(1, npts);
    many.ntok = 600;
    many.cars[0].data_block = 2 + 600; // just past the records of 600 cars
    tok_car empty = many.cars[0];
    empty.samples.clear();
    for (int k = 1; k < 600; k++)
        many.cars.push_back(empty);
    put(d / "many.tok", many);
    put(d / "small.tok", recording(3, 64));

    run_result small = pellux({"small.tok"}, d.path);
    ASSERT_EQ(small.status, 0);
    run_result big = pellux({"many.tok"}, d.path);
    ASSERT_EQ(big.status, 0);
    EXPECT_EQ(big.out, summary("many.tok", 600, npts, 25000) + "\n");
    const uintmax_t car_bytes = 20 + 6 + 4 * static_cast<uintmax_t>(npts);
    EXPECT_GE(fs::file_size(d / "many.mat"), 600 * car_bytes);
    EXPECT_LT(big.max_rss_kib - small.max_rss_kib, 16 * 1024)
        << "peak resident size " << big.max_rss_kib << " KiB against " << small.max_rss_kib << " KiB";
}

// A whole folder in one run: good and bad files side by side.
TEST(PelluxOutput, FolderOfMixedFiles)
{
    temp_dir d;
    put(d / "a.tok", recording(3, 100));
    put_bytes(d / "b.tok", {1, 2, 3});
    tok_layout other = recording(3, 100);
    other.file_type = "DPOAE";
    put(d / "c.tok", other);
    put(d / "d.tok", recording(1, 50));
    run_result r = pellux({"a.tok", "b.tok", "c.tok", "d.tok"}, d.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, not_converted(2, 4));
    EXPECT_EQ(r.out, summary("a.tok", 3, 100, 25000) + "File b.tok: Can't open the file\n" +
                         "File c.tok: Unknown TOKEN file type\n" + summary("d.tok", 1, 50, 25000) + "\n");
    EXPECT_EQ(listing(d.path), (std::vector<std::string>{"a.mat", "a.tok", "b.tok", "c.tok", "d.mat", "d.tok"}));
    mat_file a = read_mat(d / "a.mat", 3, 100);
    EXPECT_EQ(column(a, "tok3"), as_doubles(samples(100, 3)));
    mat_file m = read_mat(d / "d.mat", 1, 50);
    EXPECT_EQ(column(m, "tok1"), as_doubles(samples(50, 1)));
}

} // namespace
