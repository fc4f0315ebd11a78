// pellux -i: the recording's ear, date, patient and comment as text, and
// each car's scale and pascals per sample unit, read back by libmatio,
// SciPy and Octave; car i in pascals as tok_i / scale(i) * pa_per_unit(i)
// against the analyzer's own scaling; and -i acting on the files after it.
#include <matio.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "le.h"
#include "run.h"
#include "tarvex.h"
#include "tokwrite.h"

namespace {

const std::string PELLUX = PELLUX_BIN;

// One variable as libmatio finds it: the stored type and class from a first
// pass over the headers, the elements (text as its byte codes) from a
// second.
struct mat_var {
    std::string name;
    int stored = -1;     // data type as stored
    int class_type = -1; // class it loads as
    size_t rows = 0, cols = 0;
    std::vector<double> v;
};

std::vector<mat_var> read_mat(const std::string &path)
{
    std::vector<mat_var> vars;
    mat_t *m = Mat_Open(path.c_str(), MAT_ACC_RDONLY);
    if (m == nullptr) {
        ADD_FAILURE() << "libmatio can't open " << path;
        return vars;
    }
    EXPECT_EQ(Mat_GetVersion(m), MAT_FT_MAT4);
    while (matvar_t *info = Mat_VarReadNextInfo(m)) {
        mat_var v;
        v.name = info->name ? info->name : "";
        v.stored = info->data_type;
        v.class_type = info->class_type;
        v.rows = info->rank == 2 ? info->dims[0] : 0;
        v.cols = info->rank == 2 ? info->dims[1] : 0;
        vars.push_back(v);
        Mat_VarFree(info);
    }
    Mat_Rewind(m);
    for (mat_var &v : vars) {
        matvar_t *var = Mat_VarReadNext(m);
        if (var == nullptr) {
            ADD_FAILURE() << "libmatio can't read " << v.name;
            break;
        }
        EXPECT_EQ(var->class_type, v.class_type) << v.name;
        size_t n = v.rows * v.cols;
        if (n > 0 && var->data != nullptr && var->class_type == MAT_C_CHAR && var->data_type == MAT_T_UINT8) {
            const auto *c = static_cast<const uint8_t *>(var->data);
            v.v.assign(c, c + n);
        } else if (n > 0 && var->data != nullptr && var->class_type == MAT_C_DOUBLE) {
            const auto *d = static_cast<const double *>(var->data);
            v.v.assign(d, d + n);
        } else if (n > 0) {
            ADD_FAILURE() << v.name << ": class " << var->class_type << ", type " << var->data_type;
        }
        Mat_VarFree(var);
    }
    Mat_Close(m);
    return vars;
}

const mat_var *find(const std::vector<mat_var> &vars, const std::string &name)
{
    for (const mat_var &v : vars)
        if (v.name == name)
            return &v;
    ADD_FAILURE() << "no variable " << name;
    return nullptr;
}

std::vector<double> codes(const std::string &s)
{
    std::vector<double> c;
    for (char ch : s)
        c.push_back(static_cast<unsigned char>(ch));
    return c;
}

// A recording with every field -i writes known: three cars with their own
// scales and pascals per unit (the second car's scale 3/2, the third's
// denominator 0: unscaled), text with a comma, a Latin-1 byte and UTF-8.
tok_layout known_recording()
{
    tok_layout s = teoae_recording(512);
    s.ear = 'R';
    s.test_date = "2026-12-14";
    s.patient_last = "M\xfcller";        // Latin-1 u-umlaut
    s.patient_first = "J\xc3\xb6rg";     // UTF-8 o-umlaut
    s.comment = "right ear, second run"; // holds a comma
    s.cars[0].scale_num = 1;
    s.cars[0].scale_den = 4;
    s.cars[0].pa_per_unit = 1e-4f;
    s.cars[1].scale_num = 3;
    s.cars[1].scale_den = 2;
    s.cars[1].pa_per_unit = 2e-6f;
    s.cars[2].scale_num = 7;
    s.cars[2].scale_den = 0;
    s.cars[2].pa_per_unit = 3e-6f;
    return s;
}

const std::string want_patient = "M\xfcller, J\xc3\xb6rg";
const std::string want_comment = "right ear, second run";

class PelluxInfo : public ::testing::Test {
protected:
    temp_dir dir;
    void SetUp() override { ASSERT_TRUE(write_file(dir / "S01.tok", tok_bytes(known_recording()))); }
    run_result pellux(const std::vector<std::string> &args) { return run(PELLUX, args, dir.path); }
};

// A recording that holds no patient name (blank fields): its patient is
// an empty text (1 x 0), not ", "; one with a name keeps "last, first".
TEST_F(PelluxInfo, NamelessPatientIsEmpty)
{
    struct name_case {
        const char *last, *first, *want;
    };
    const name_case cases[] = {{"", "", ""}, {"  ", " ", ""}, {"", "Jane", ", Jane"}, {"Doe", "", "Doe, "}};
    for (const name_case &c : cases) {
        tok_layout s = known_recording();
        s.patient_last = c.last;
        s.patient_first = c.first;
        ASSERT_TRUE(write_file(dir / "N.tok", tok_bytes(s)));
        run_result r = pellux({"-i", "N.tok"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<mat_var> vars = read_mat(dir / "N.mat");
        if (const mat_var *p = find(vars, "patient")) {
            EXPECT_EQ(p->v, codes(c.want)) << "'" << c.last << "', '" << c.first << "'";
            EXPECT_EQ(p->class_type, MAT_C_CHAR);
            EXPECT_EQ(p->cols, std::string(c.want).size());
        }
        std::filesystem::remove(dir / "N.mat");
    }
}

// Every variable with libmatio: the variables of a plain MAT-file, then the
// four texts (1 x length, loaded as characters) and the two float32 columns.
TEST_F(PelluxInfo, ReadByLibmatio)
{
    run_result r = pellux({"-i", "S01.tok"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<mat_var> vars = read_mat(dir / "S01.mat");
    std::vector<std::string> names;
    for (const mat_var &v : vars)
        names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::string>{"TEOAE_TOK", "rate", "npts", "tok1", "tok2", "tok3", "reps", "ppc",
                                               "vpc", "ear", "date", "patient", "comment", "scale", "pa_per_unit"}));

    struct text_case {
        const char *name;
        std::string text;
    };
    for (const text_case &c : {text_case{"ear", "R"}, text_case{"date", "2026-12-14"},
                               text_case{"patient", want_patient}, text_case{"comment", want_comment}}) {
        const mat_var *v = find(vars, c.name);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->class_type, MAT_C_CHAR) << c.name;
        EXPECT_EQ(v->stored, MAT_T_DOUBLE) << c.name;
        EXPECT_EQ(v->rows, 1u) << c.name;
        EXPECT_EQ(v->cols, c.text.size()) << c.name;
        EXPECT_EQ(v->v, codes(c.text)) << c.name;
    }
    struct column_case {
        const char *name;
        std::vector<double> values;
    };
    // 1/4, 3/2 and (no denominator) 1; each car's own pascals per unit.
    for (const column_case &c :
         {column_case{"scale", {0.25, 1.5, 1.0}}, column_case{"pa_per_unit", {1e-4f, 2e-6f, 3e-6f}}}) {
        const mat_var *v = find(vars, c.name);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->class_type, MAT_C_DOUBLE) << c.name;
        EXPECT_EQ(v->stored, MAT_T_SINGLE) << c.name;
        EXPECT_EQ(v->rows, 3u) << c.name;
        EXPECT_EQ(v->cols, 1u) << c.name;
        EXPECT_EQ(v->v, c.values) << c.name;
    }
}

// The records after vpc, byte for byte: a text is type 1 (doubles, T = 1),
// one row, its length in columns; a column of floats is type 10. -i acts on
// the files after it, and a file before it is what a run without -i writes.
TEST_F(PelluxInfo, RecordsAfterVpcAndOnlyForTheFilesAfterTheOption)
{
    ASSERT_TRUE(write_file(dir / "S02.tok", tok_bytes(known_recording())));
    run_result plain = pellux({"S01.tok"});
    ASSERT_EQ(plain.status, 0);
    const std::string without = read_file(dir / "S01.mat");

    run_result r = pellux({"S01.tok", "-i", "S02.tok"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "S01.mat"), without);
    const std::string with = read_file(dir / "S02.mat");
    ASSERT_GT(with.size(), without.size());
    EXPECT_EQ(with.substr(0, without.size()), without);

    struct record {
        std::string name;
        int32_t type, mrows, ncols;
        size_t element_size;
    };
    const std::vector<record> want = {
        {"ear", 1, 1, 1, 8},      {"date", 1, 1, 10, 8},  {"patient", 1, 1, 13, 8},
        {"comment", 1, 1, 21, 8}, {"scale", 10, 3, 1, 4}, {"pa_per_unit", 10, 3, 1, 4},
    };
    std::vector<uint8_t> b(with.begin(), with.end());
    size_t at = without.size();
    for (const record &w : want) {
        ASSERT_LE(at + 20, b.size()) << w.name;
        EXPECT_EQ(le::get_i32(b, at), w.type) << w.name;
        EXPECT_EQ(le::get_i32(b, at + 4), w.mrows) << w.name;
        EXPECT_EQ(le::get_i32(b, at + 8), w.ncols) << w.name;
        EXPECT_EQ(le::get_i32(b, at + 12), 0) << w.name;
        EXPECT_EQ(le::get_i32(b, at + 16), static_cast<int32_t>(w.name.size() + 1)) << w.name;
        EXPECT_EQ(with.substr(at + 20, w.name.size() + 1), w.name + '\0');
        at += 20 + w.name.size() + 1 + static_cast<size_t>(w.mrows * w.ncols) * w.element_size;
    }
    EXPECT_EQ(at, with.size());
}

// An empty text is a 1 x 0 text; a text that fills its whole field (no NUL
// in it) is taken to the field's end and no further.
TEST_F(PelluxInfo, EmptyAndFullFields)
{
    tok_layout s = known_recording();
    s.comment = "";
    s.patient_last = "ABCDEFGHIJKLM"; // 13 bytes: the whole field
    s.patient_first = "abcdefghijkl"; // 12 bytes: the whole field
    ASSERT_TRUE(write_file(dir / "S03.tok", tok_bytes(s)));
    ASSERT_EQ(pellux({"-i", "S03.tok"}).status, 0);
    std::vector<mat_var> vars = read_mat(dir / "S03.mat");
    const mat_var *comment = find(vars, "comment");
    const mat_var *patient = find(vars, "patient");
    ASSERT_NE(comment, nullptr);
    ASSERT_NE(patient, nullptr);
    EXPECT_EQ(comment->class_type, MAT_C_CHAR);
    EXPECT_EQ(comment->rows, 1u);
    EXPECT_EQ(comment->cols, 0u);
    EXPECT_EQ(patient->v, codes("ABCDEFGHIJKLM, abcdefghijkl"));
}

// tok_i / scale(i) * pa_per_unit(i) is car i in pascals as the analyzer
// scales it (its samples times 1000 pa_per_unit, in mPa), to float
// precision.
TEST_F(PelluxInfo, PascalsAsTheAnalyzerHasThem)
{
    ASSERT_EQ(pellux({"-i", "S01.tok"}).status, 0);
    std::vector<mat_var> vars = read_mat(dir / "S01.mat");
    const mat_var *scale = find(vars, "scale");
    const mat_var *ppu = find(vars, "pa_per_unit");
    ASSERT_NE(scale, nullptr);
    ASSERT_NE(ppu, nullptr);
    ASSERT_EQ(scale->v.size(), 3u);

    recording rec;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(load(dir / "S01.tok", bytes, rec).loaded());
    const int16_t *cars[] = {rec.st.data(), rec.r1.data(), rec.r2.data()};
    const float mpa_per_unit[] = {rec.st_scale, rec.r1_scale, rec.r2_scale};
    for (size_t i = 0; i < 3; i++) {
        const mat_var *tok = find(vars, "tok" + std::to_string(i + 1));
        ASSERT_NE(tok, nullptr);
        ASSERT_EQ(tok->v.size(), 512u);
        size_t nonzero = 0;
        for (size_t j = 0; j < 512; j++) {
            double pa = tok->v[j] / scale->v[i] * ppu->v[i];
            double analyzer = static_cast<double>(mpa_per_unit[i]) * cars[i][j] / 1000.0;
            EXPECT_NEAR(pa, analyzer, 1e-6 * std::fabs(analyzer)) << "car " << i + 1 << " sample " << j;
            nonzero += cars[i][j] != 0;
        }
        EXPECT_GT(nonzero, 100u) << "car " << i + 1;
    }
}

// SciPy: the texts load as strings (its Level 4 reader takes the codes as
// Latin-1), scale and pa_per_unit as float32 columns, and the pascals
// formula as the README gives it.
TEST_F(PelluxInfo, ReadBySciPy)
{
    ASSERT_EQ(pellux({"-i", "S01.tok"}).status, 0);
    const std::string script = R"PY(
import sys
import numpy as np
from scipy.io import loadmat
m = loadmat(sys.argv[1])
for name, text in (('ear', 'R'), ('date', '2026-12-14'), ('patient', 'M\u00fcller, J\u00c3\u00b6rg'),
                   ('comment', 'right ear, second run')):
    v = m[name]
    assert v.shape == (1,) and v.dtype.kind == 'U', (name, v.shape, v.dtype)
    assert v[0] == text, (name, v[0])
for name, want in (('scale', [0.25, 1.5, 1.0]), ('pa_per_unit', [1e-4, 2e-6, 3e-6])):
    v = m[name]
    assert v.dtype == np.float32 and v.shape == (3, 1), (name, v.dtype, v.shape)
    assert list(v[:, 0]) == list(np.float32(want)), (name, v)
i = 1
pa = m['tok%d' % (i + 1)][:, 0] / m['scale'][i, 0] * m['pa_per_unit'][i, 0]
assert pa.dtype == np.float32 and pa.shape == (512,), pa.dtype
print(' '.join('%.6e' % v for v in pa[100:103]))
)PY";
    ASSERT_TRUE(write_file(dir / "read.py", std::vector<uint8_t>(script.begin(), script.end())));
    run_result py = run("/usr/bin/python3", {dir / "read.py", dir / "S01.mat"});
    ASSERT_EQ(py.status, 0) << py.err;

    // The pascals of response A at samples 100 .. 102, from the file's
    // samples times its pascals per unit.
    tok_layout s = known_recording();
    char want[128];
    std::snprintf(want, sizeof want, "%.6e %.6e %.6e\n", s.cars[1].samples[100] * 2e-6f * 1.0,
                  s.cars[1].samples[101] * 2e-6f * 1.0, s.cars[1].samples[102] * 2e-6f * 1.0);
    EXPECT_EQ(py.out, want);
}

// Octave: load -v4 gives char rows for the texts and (as Octave loads every
// Level 4 number) double columns for scale and pa_per_unit.
TEST_F(PelluxInfo, ReadByOctave)
{
    ASSERT_EQ(pellux({"-i", "S01.tok"}).status, 0);
    const std::string script = "load('-v4', 'S01.mat');\n"
                               "for n = {'ear', 'date', 'patient', 'comment', 'scale', 'pa_per_unit'}\n"
                               "  v = eval(n{1});\n"
                               "  printf('%s %s %dx%d\\n', n{1}, class(v), rows(v), columns(v));\n"
                               "end\n"
                               "printf('%s|%s|%s|%s\\n', ear, date, comment, mat2str(double(patient)));\n"
                               "printf('%.9g ', scale, pa_per_unit); printf('\\n');\n"
                               "pa = tok2 ./ scale(2) .* pa_per_unit(2);\n"
                               "printf('%.6e\\n', pa(101));\n";
    ASSERT_TRUE(write_file(dir / "read.m", std::vector<uint8_t>(script.begin(), script.end())));
    run_result oct = run("/usr/bin/octave-cli", {"--norc", "--quiet", "--no-history", "read.m"}, dir.path);
    ASSERT_EQ(oct.status, 0) << oct.err;
    tok_layout s = known_recording();
    char pa[64];
    std::snprintf(pa, sizeof pa, "%.6e\n", s.cars[1].samples[100] * static_cast<double>(2e-6f));
    std::string codes_text = "[";
    for (double c : codes(want_patient))
        codes_text += (codes_text.size() > 1 ? " " : "") + std::to_string(static_cast<int>(c));
    codes_text += "]";
    std::string numbers;
    for (double v :
         {0.25, 1.5, 1.0, static_cast<double>(1e-4f), static_cast<double>(2e-6f), static_cast<double>(3e-6f)}) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.9g ", v);
        numbers += buf;
    }
    EXPECT_EQ(oct.out, "ear char 1x1\n"
                       "date char 1x10\n"
                       "patient char 1x13\n"
                       "comment char 1x21\n"
                       "scale double 3x1\n"
                       "pa_per_unit double 3x1\n"
                       "R|2026-12-14|right ear, second run|" +
                           codes_text + "\n" + numbers + "\n" + pa);
}

} // namespace
