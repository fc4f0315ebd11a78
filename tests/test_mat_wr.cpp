// mat_wr: the bytes of Level 4 records, and libmatio reading them back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "le.h"
#include "mat4_read.h"
#include "mat_wr.h"
#include "mat_wr_one.h"
#include "run.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes file_bytes(const std::string &path)
{
    std::string s = read_file(path);
    return bytes(s.begin(), s.end());
}

// A fresh output file in a private folder; records are written to fd.
struct out_file {
    temp_dir dir;
    std::string path = dir / "t.mat";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ~out_file()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bytes done()
    {
        ::close(fd);
        fd = -1;
        return file_bytes(path);
    }
};

TEST(MatWr, Int16ScalarIsTheDocumentedTwentySevenBytes)
{
    out_file o;
    int16_t v = 512;
    ASSERT_TRUE(mat_wr(o.fd, "npts", &v, 1, MAT_I16));
    const bytes want = {0x1e, 0, 0, 0, 1, 0, 0,   0,   1,   0,   0, 0,    0,   0,
                        0,    0, 5, 0, 0, 0, 'n', 'p', 't', 's', 0, 0x00, 0x02};
    EXPECT_EQ(o.done(), want);

    mat_file f = mat_read(o.path);
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.vars.size(), 1u);
    EXPECT_EQ(f.vars[0].name, "npts");
    EXPECT_EQ(f.vars[0].data_type, MAT_T_INT16);
    EXPECT_EQ(f.vars[0].rows, 1u);
    EXPECT_EQ(f.vars[0].cols, 1u);
    EXPECT_EQ(f.vars[0].v, std::vector<double>{512});
}

TEST(MatWr, FloatScalarIsTheDocumentedTwentyNineBytes)
{
    out_file o;
    float v = 250.0f;
    ASSERT_TRUE(mat_wr(o.fd, "rate", &v, 1, MAT_F32));
    const bytes want = {0x0a, 0, 0, 0, 1, 0,   0,   0,   1,   0, 0,    0,    0,    0,   0,
                        0,    5, 0, 0, 0, 'r', 'a', 't', 'e', 0, 0x00, 0x00, 0x7a, 0x43};
    EXPECT_EQ(o.done(), want);

    mat_file f = mat_read(o.path);
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.vars.size(), 1u);
    EXPECT_EQ(f.vars[0].data_type, MAT_T_SINGLE);
    EXPECT_EQ(f.vars[0].v, std::vector<double>{250.0});
}

TEST(MatWr, FloatColumnOf64Is281BytesInArrayOrder)
{
    out_file o;
    std::vector<float> col(64);
    for (size_t i = 0; i < col.size(); i++)
        col[i] = static_cast<float>(i) * 0.25f - 3.0f; // exact in float and double
    col[5] = -0.0f;
    col[6] = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(mat_wr(o.fd, "tok1", col.data(), 64, MAT_F32));
    bytes b = o.done();
    ASSERT_EQ(b.size(), 281u);
    EXPECT_EQ(le::get_i32(b, 0), 10);
    EXPECT_EQ(le::get_i32(b, 4), 64);
    EXPECT_EQ(le::get_i32(b, 8), 1);
    EXPECT_EQ(le::get_i32(b, 12), 0);
    EXPECT_EQ(le::get_i32(b, 16), 5);
    EXPECT_EQ(std::string(b.begin() + 20, b.begin() + 25), std::string("tok1\0", 5));
    // -3.0f, the first element, is c0 40 00 00 in IEEE single, low byte first.
    EXPECT_EQ(b[25], 0x00);
    EXPECT_EQ(b[26], 0x00);
    EXPECT_EQ(b[27], 0x40);
    EXPECT_EQ(b[28], 0xc0);
    for (size_t i = 0; i < col.size(); i++)
        EXPECT_EQ(std::bit_cast<uint32_t>(le::get_f32(b, 25 + 4 * i)), std::bit_cast<uint32_t>(col[i])) << i;

    mat_file f = mat_read(o.path);
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.vars.size(), 1u);
    EXPECT_EQ(f.vars[0].rows, 64u);
    EXPECT_EQ(f.vars[0].cols, 1u);
    EXPECT_FALSE(f.vars[0].complex);
    ASSERT_EQ(f.vars[0].v.size(), 64u);
    for (size_t i = 0; i < col.size(); i++)
        EXPECT_EQ(f.vars[0].v[i], static_cast<double>(col[i])) << i;
    EXPECT_TRUE(std::signbit(f.vars[0].v[5]));
}

TEST(MatWr, ZeroCountIsHeaderAndNameOnly)
{
    out_file o;
    float unused = 1.0f;
    ASSERT_TRUE(mat_wr(o.fd, "tok7", &unused, 0, MAT_F32));
    bytes b = o.done();
    ASSERT_EQ(b.size(), 25u);
    EXPECT_EQ(le::get_i32(b, 4), 0);
    EXPECT_EQ(b[24], 0);

    mat_file f = mat_read(o.path);
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.vars.size(), 1u);
    EXPECT_EQ(f.vars[0].name, "tok7");
    EXPECT_EQ(f.vars[0].rows, 0u);
    EXPECT_EQ(f.vars[0].cols, 1u);
}

// Every precision code, records back to back: each header starts at the
// byte after the previous record's last element.
TEST(MatWr, RecordsLieBackToBackInEveryPrecision)
{
    out_file o;
    const double d[2] = {0.1, -1e300};
    const float s[3] = {1.5f, -2.25f, 3.0e38f};
    const int32_t l[2] = {std::numeric_limits<int32_t>::min(), 123456789};
    const int16_t h[3] = {-32768, 0, 32767};
    ASSERT_TRUE(mat_wr(o.fd, "dbl", d, 2, MAT_F64));
    ASSERT_TRUE(mat_wr(o.fd, "sgl", s, 3, MAT_F32));
    ASSERT_TRUE(mat_wr(o.fd, "TEOAE_TOK", l, 2, MAT_I32));
    ASSERT_TRUE(mat_wr(o.fd, "i", h, 3, MAT_I16));
    bytes b = o.done();

    struct rec {
        int type, rows, namlen, width;
    };
    const rec want[] = {{0, 2, 4, 8}, {10, 3, 4, 4}, {20, 2, 10, 4}, {30, 3, 2, 2}};
    size_t at = 0;
    for (const rec &r : want) {
        ASSERT_LE(at + 20, b.size());
        EXPECT_EQ(le::get_i32(b, at), r.type);
        EXPECT_EQ(le::get_i32(b, at + 4), r.rows);
        EXPECT_EQ(le::get_i32(b, at + 8), 1);
        EXPECT_EQ(le::get_i32(b, at + 12), 0);
        EXPECT_EQ(le::get_i32(b, at + 16), r.namlen);
        at += 20 + static_cast<size_t>(r.namlen) + static_cast<size_t>(r.rows * r.width);
    }
    EXPECT_EQ(at, b.size());
    // 0.1 as a double is 3fb999999999999a: its low byte comes first.
    EXPECT_EQ(b[24], 0x9a);
    EXPECT_EQ(b[31], 0x3f);

    mat_file f = mat_read(o.path);
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.names(), (std::vector<std::string>{"dbl", "sgl", "TEOAE_TOK", "i"}));
    EXPECT_EQ(f.vars[0].data_type, MAT_T_DOUBLE);
    EXPECT_EQ(f.vars[1].data_type, MAT_T_SINGLE);
    EXPECT_EQ(f.vars[2].data_type, MAT_T_INT32);
    EXPECT_EQ(f.vars[3].data_type, MAT_T_INT16);
    EXPECT_EQ(f.vars[0].v, (std::vector<double>{0.1, -1e300}));
    EXPECT_EQ(f.vars[1].v, (std::vector<double>{1.5, -2.25, static_cast<double>(3.0e38f)}));
    EXPECT_EQ(f.vars[2].v, (std::vector<double>{-2147483648.0, 123456789.0}));
    EXPECT_EQ(f.vars[3].v, (std::vector<double>{-32768, 0, 32767}));
}

// The writer tells its caller about a record that did not go out whole.
TEST(MatWr, ReportsFailedWrites)
{
    const int16_t v = 1;
    EXPECT_FALSE(mat_wr(-1, "npts", &v, 1, MAT_I16));

    int full = ::open("/dev/full", O_WRONLY);
    if (full >= 0) {
        EXPECT_FALSE(mat_wr(full, "npts", &v, 1, MAT_I16));
        ::close(full);
    }

    // A descriptor open for reading only.
    out_file o;
    int ro = ::open(o.path.c_str(), O_RDONLY);
    ASSERT_GE(ro, 0);
    EXPECT_FALSE(mat_wr(ro, "npts", &v, 1, MAT_I16));
    ::close(ro);

    // Arguments outside the format write nothing.
    EXPECT_FALSE(mat_wr(o.fd, "npts", &v, -1, MAT_I16));
    EXPECT_FALSE(mat_wr(o.fd, "npts", &v, 1, 4));
    EXPECT_FALSE(mat_wr(o.fd, "npts", &v, 1, -1));
    EXPECT_TRUE(o.done().empty());
}

// A text record: type 1 (doubles, text flag T = 1), one row, the text's
// length in columns, each byte's code as a double: 'a' is 97 =
// 0x4058400000000000, 0xe9 is 233 = 0x406d200000000000.
TEST(MatWr, TextIsOneRowOfCodesWithTheTextFlag)
{
    out_file o;
    mat_sink s;
    mat_start(s, o.fd);
    const char text[] = {'a', '\xe9'};
    ASSERT_TRUE(mat_text(s, "ear", text, sizeof text));
    ASSERT_TRUE(mat_flush(s));
    // The header's five fields, the name, the two codes, as they lie.
    // clang-format off
    const bytes want = {1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 'e', 'a', 'r', 0,
                        0, 0, 0, 0, 0, 0x40, 0x58, 0x40, 0, 0, 0, 0, 0, 0x20, 0x6d, 0x40};
    // clang-format on
    EXPECT_EQ(o.done(), want);
}

// A column of floats filled in the sink's own buffer is the record
// mat_record writes of the same floats: where it fits at once, where the
// buffer must be written out first, and (no room given, nothing appended)
// where it can never fit.
TEST(MatWr, FloatsFilledInTheBufferAreTheRecordOfThoseFloats)
{
    // Column lengths: small; one that fills the buffer past its middle, so
    // that the next must wait for a write; the largest that fits whole
    // with a 20-byte header and "tok1"; one more than that.
    const int32_t fits = static_cast<int32_t>((MAT_SINK_LEN - 25) / 4);
    struct turn {
        int32_t count;
        bool room;
    };
    const turn turns[] = {{3, true}, {fits / 2 + 7, true}, {fits / 2 + 7, true}, {fits, true}, {fits + 1, false}};
    out_file filled, written;
    auto sink = std::make_unique<mat_sink>();
    mat_start(*sink, filled.fd);
    auto plain = std::make_unique<mat_sink>();
    mat_start(*plain, written.fd);
    for (const turn &t : turns) {
        std::vector<float> v(static_cast<size_t>(t.count));
        for (size_t i = 0; i < v.size(); i++)
            v[i] = static_cast<float>(i) * -0.37f + static_cast<float>(t.count);
        uint8_t *room = mat_float_room(*sink, "tok1", t.count);
        ASSERT_EQ(room != nullptr, t.room) << t.count;
        if (room != nullptr)
            std::memcpy(room, v.data(), 4 * v.size());
        else
            ASSERT_TRUE(mat_record(*sink, "tok1", v.data(), t.count, MAT_F32));
        ASSERT_TRUE(mat_record(*plain, "tok1", v.data(), t.count, MAT_F32));
    }
    ASSERT_TRUE(mat_flush(*sink));
    ASSERT_TRUE(mat_flush(*plain));
    const bytes want = written.done();
    EXPECT_EQ(want.size(), 5 * 25 + 4 * (3 + 2 * (fits / 2 + 7) + fits + fits + 1));
    EXPECT_EQ(filled.done(), want);
}

// A write that fails when the buffer must go out to make room gives no
// room, and the sink keeps the failure: every later record and the flush
// fail, and nothing more is written.
TEST(MatWr, ARoomThatNeedsAFailedWriteIsNotGiven)
{
    const int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full here";
    const int32_t half = static_cast<int32_t>(MAT_SINK_LEN / 8);
    auto sink = std::make_unique<mat_sink>();
    mat_start(*sink, fd);
    ASSERT_NE(mat_float_room(*sink, "tok1", half), nullptr); // in the buffer, nothing written yet
    EXPECT_EQ(mat_float_room(*sink, "tok2", half + 8), nullptr);
    EXPECT_EQ(sink->error, ENOSPC);
    EXPECT_EQ(mat_float_room(*sink, "tok3", 1), nullptr);
    const float one = 1;
    EXPECT_FALSE(mat_record(*sink, "x", &one, 1, MAT_F32));
    EXPECT_FALSE(mat_flush(*sink));
    EXPECT_EQ(sink->error, ENOSPC);
    ::close(fd);
}

} // namespace
